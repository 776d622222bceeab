// Output names and formats for the inputs, and the failures known before any work.
#include "lumstamp/Plan.h"

#include <map>

#include "imagefile/FileSystem.h"
#include "lumstamp/Text.h"

namespace lumstamp {

namespace {

#ifdef _WIN32
constexpr const char* Separators = "/\\";
#else
constexpr const char* Separators = "/";
#endif

// The key under which two output names are one file: Windows' names ignore case.
std::string OutputKey(const std::string& Path) {
#ifdef _WIN32
  return LowerAscii(Path);
#else
  return Path;
#endif
}

std::string JoinPath(const std::string& Directory, const std::string& Name) {
  if (!Directory.empty() && std::string(Separators).find(Directory.back()) != std::string::npos)
    return Directory + Name;
  return Directory + "/" + Name;
}

}  // namespace

std::string BaseName(const std::string& Path) {
  const size_t Slash = Path.find_last_of(Separators);
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

bool PlanJobs(const TStampOptions& Options, std::vector<TPlannedJob>& Jobs, std::string& Error) {
  Jobs.clear();
  const imagefile::TPath OutputPath = PathFromUtf8(Options.Output);
  const bool IntoDirectory = imagefile::IsDirectory(OutputPath);
  TOutputFormat FileFormat = TOutputFormat::Keep;
  if (!IntoDirectory) {
    if (Options.Inputs.size() > 1) {
      Error = "with several inputs, -o must name an existing directory; \"" + Options.Output + "\" is not one";
      return false;
    }
    if (!FormatFromExtension(BaseName(Options.Output), FileFormat)) {
      Error = "-o \"" + Options.Output +
              "\": an output file needs the extension .jpg, .jpeg, .png, .bmp, .tif or .tiff (or name an existing "
              "directory)";
      return false;
    }
    if (Options.Format != TOutputFormat::Keep && Options.Format != FileFormat) {
      Error = "--format names another format than the output file's extension; it is for writing into a directory";
      return false;
    }
  }

  std::vector<imagefile::TFileId> InputIds;
  for (const std::string& Input : Options.Inputs) {
    imagefile::TFileId Id;
    if (imagefile::GetFileId(PathFromUtf8(Input), Id)) InputIds.push_back(Id);
  }

  std::map<std::string, std::string> Writers;  // output key -> the input that writes it
  for (const std::string& Input : Options.Inputs) {
    TPlannedJob Planned;
    Planned.Job.Input = PathFromUtf8(Input);
    std::string Output = Options.Output;
    if (IntoDirectory) {
      std::string Name = BaseName(Input);
      if (Options.Format != TOutputFormat::Keep) {
        const size_t Dot = Name.rfind('.');
        Name = (Dot == std::string::npos || Dot == 0 ? Name : Name.substr(0, Dot)) + ExtensionOf(Options.Format);
      }
      Output = JoinPath(Options.Output, Name);
      Planned.Job.Format = Options.Format;
    } else {
      Planned.Job.Format = FileFormat;
    }
    Planned.Job.Output = PathFromUtf8(Output);

    const auto Earlier = Writers.find(OutputKey(Output));
    imagefile::TFileId OutputId;
    if (Earlier != Writers.end()) {
      Planned.Failure = Input + ": its output " + Output + " is already the output of " + Earlier->second;
    } else if (imagefile::GetFileId(Planned.Job.Output, OutputId)) {
      for (const imagefile::TFileId& Id : InputIds)
        if (Id == OutputId) Planned.Failure = Input + ": its output " + Output + " is one of the inputs";
    }
    if (Earlier == Writers.end()) Writers[OutputKey(Output)] = Input;
    Jobs.push_back(std::move(Planned));
  }
  return true;
}

}  // namespace lumstamp
