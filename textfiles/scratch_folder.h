#pragma once

#include <optional>
#include <string>

// A folder of this process's own for its scratch files, made fresh, made the
// working directory while the object lives, and removed with all it holds
// afterwards: the scratch files then never meet a file of the user's by the
// same name, nor those of another copy of the program.
class ScratchFolder {
 public:
  // Makes the folder inside `$XDG_RUNTIME_DIR` (private to the user, and
  // emptied when the user logs out), or inside the cache folder
  // (`$XDG_CACHE_HOME/brevantor`, `~/.cache/brevantor`) when that is unset,
  // and changes into it. Nothing, with the reason in *err, when it cannot.
  static std::optional<ScratchFolder> Make(std::string* err);
  // The same inside `parent`.
  static std::optional<ScratchFolder> MakeIn(const std::string& parent, std::string* err);

  ScratchFolder(ScratchFolder&& other) noexcept;
  ScratchFolder& operator=(ScratchFolder&&) = delete;
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  // Changes back to the folder it was made from and removes the folder.
  ~ScratchFolder();

  const std::string& path() const { return path_; }

 private:
  ScratchFolder(std::string path, std::string previous)
      : path_(std::move(path)), previous_(std::move(previous)) {}
  std::string path_;      // empty once moved from
  std::string previous_;  // the working directory before
};
