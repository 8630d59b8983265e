#pragma once
// The failure of a build step that read one of the user's Double Agent files. The build keeps
// its failure a text; this marks which of the two files the step read, in a form the installer
// can take apart again to tell the user which file to mend: "{file} unbrauchbar: {step's text}".

#include <optional>
#include <string>
#include <string_view>

namespace bs {

enum class DaFile : unsigned char {
  Common,     // Common.lin, holding the object package Ingredients_obj.usx
  CommonTex,  // CommonTex.lin, holding the texture package Ingredients_Tex.utx and the goggles' sheets
};

// "Common.lin" or "CommonTex.lin".
std::string_view da_file_name(DaFile file);

// "{file name} unbrauchbar: {detail}".
std::string da_file_failure(DaFile file, std::string_view detail);

struct DaFileFailure {
  DaFile file;
  std::string_view detail;  // the step's own text, a view into the failure text
};

// The file and the step's text of a failure made by da_file_failure; nothing for any other text.
std::optional<DaFileFailure> read_da_file_failure(std::string_view text);

}  // namespace bs
