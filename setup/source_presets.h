#pragma once

#include <optional>
#include <vector>

#include "lookup/json_source_settings.h"

// A keyed service's documented form, as the Count source dialog offers it.
struct SourcePreset {
  // Whose estimate the service counts, and whose terms and prices apply.
  const char* label = "";
  // The request as the service documents it; the login, when it signs in
  // with one, is the user's own.
  JsonSourceSettings json;
  // The most questions a minute the service documents; 0: it states none.
  int pace = 0;
};

// The keyed services' presets, in the order the dialog lists them.
const std::vector<SourcePreset>& ServicePresets();

// The place in ServicePresets() of the preset whose form `json` has (its
// login and price aside, its signs of a search that found nothing unless
// `json` has signs of its own, and its account when `json` asks none), or
// nothing.
std::optional<std::size_t> PresetOf(const JsonSourceSettings& json);
