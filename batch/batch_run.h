#pragma once

#include <string>
#include <vector>

// Scratch file the pasted text goes through on its way to the names list.
inline constexpr char kDomainsFile[] = "domains.dat";

// The window's controls as the batch run works on them.
class BatchView {
 public:
  virtual ~BatchView() = default;
  virtual std::string InputText() = 0;  // the pasted text
  virtual void ShowResultFace() = 0;
  virtual void ShowInputFace() = 0;
  // The names list: appended to by the run, emptied only by the clear command.
  virtual void AppendNames(const std::vector<std::string>& names) = 0;
  virtual int NameCount() = 0;
  virtual std::string NameAt(int index) = 0;
  // The result list, which keeps its own order.
  virtual void ClearResults() = 0;
  // `whyFailed` is empty unless the count is kFailedCount.
  virtual void AddResult(const std::string& line, const std::string& whyFailed) = 0;
  // Called before the lookup of name `current` (from 1) of `total`.
  virtual void ShowProgress(int current, int total) = 0;
  // True once the user asked to stop (closed the window); checked between
  // lookups.
  virtual bool StopRequested() = 0;
  virtual void ShowError(const std::string& message) = 0;
};

// Saves the pasted text to kDomainsFile, reads it back item by item and
// appends each non-empty item, cleaned, to the names list. False, with the
// reason, when the file cannot be written or read.
bool LoadNames(BatchView& view, std::string* err);

// The main run: saves the pasted text to kDomainsFile, reads it back item by
// item, appends each non-empty item, cleaned, to the names list, empties the
// result list and adds one result line per name, in list order, looking each
// up with GetResultCount. Both scratch files are deleted however the run
// ends. When the pasted text cannot be saved or read back, the run tells the
// user, looks nothing up and returns to the input face.
void RunBatch(BatchView& view);
