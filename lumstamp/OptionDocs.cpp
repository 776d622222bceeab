// What lumstamp's option table reads as for people and shells: --help, the manual page, and the
// bash and zsh completions.
#include <cstdio>
#include <string>
#include <string_view>

#include "lumstamp/OptionTable.h"
#include "lumstamp/TextTemplate.h"

namespace lumstamp {

namespace {

// Printed both by --help and in the man page's DESCRIPTION, which passes it through Roff.
constexpr const char* Summary = "Stamps a text watermark, drawn as an outlined and filled path, on image files.";

// The description after the summary; "{extensions}" stands for the output extensions.
constexpr std::string_view Description =
    "With one input, OUTPUT is a file or an existing directory; with several, an existing\n"
    "directory, and each result keeps its input's file name. The output format follows the\n"
    "output file's extension ({extensions}), or --format when writing into\n"
    "a directory; otherwise each result keeps its input's format.";

// Groups sets both which sections --help and the man page show and their order. An option whose
// group is not listed here appears in neither.
struct TGroup {
  TOptionGroup Group;
  const char* Title;  // the man page's section
  const char* Note;   // said under the title; nullptr: nothing
};
// Only Watermark has a note. --help puts it in parentheses after the title, and the man page
// prints it as a sentence with a full stop added.
constexpr TGroup Groups[] = {
    {TOptionGroup::Watermark, "Watermark", "defaults are lumtune's start values; a value outside its range is a usage error"},
    {TOptionGroup::Files, "Files", nullptr},
    {TOptionGroup::Batches, "Batches", nullptr},
    {TOptionGroup::Program, "Program", nullptr},
};

constexpr const char* VariablesTitle = "Variables in --text";
constexpr const char* VariablesNote =
    "each photo's own; one it lacks becomes --missing's text; {{ and }} are braces";

// This is the first half of the exit status. InterruptStatus follows it, on its own line in --help
// and in the same paragraph in the man page.
constexpr const char* ExitStatus = "0 every input stamped, 1 some input failed, 2 usage error;";
#ifdef _WIN32
constexpr const char* InterruptStatus = "interrupted (Ctrl+C, Ctrl+Break, console closed): 0xC000013A (STATUS_CONTROL_C_EXIT).";
#else
constexpr const char* InterruptStatus = "interrupted: it dies of the signal, which a shell shows as 130 (Ctrl+C) or 143 (SIGTERM).";
#endif

// Each example: what it does, then the command.
constexpr std::pair<const char*, const char*> Examples[] = {
    {"Stamp one photo, writing a new file:", "lumstamp --text 'Proof' photo.jpg -o proof.jpg"},
    {"Two lines at 8% of each image's shorter side, four images at once, into a directory:",
     "lumstamp --text 'Lumeno\\n2026' --size 8% -j4 *.png -o stamped/"},
    {"A tree of photos, mirrored under the output directory, from a list find writes:",
     "find photos -name '*.jpg' -print0 | lumstamp --text Draft --from - --null -o out/"},
    {"A logo a fifth of each photo's shorter side wide, above the text at the bottom:",
     "lumstamp --image logo.png --image-size 20% --text '© Studio' --valign bottom *.jpg -o web/"},
    {"Each photo's artist, year, camera and exposure from its EXIF, and its number in the list:",
     "lumstamp --text '\xC2\xA9 {artist} {year}\\n{index:03} {camera}, {exposure}' --missing n/a *.jpg -o out/"},
};

// Replaces every occurrence of From. At moves past the inserted text, so a To that contains From,
// such as "\n" replaced by "\n" plus 23 spaces, is not scanned again.
std::string Replace(std::string Text, std::string_view From, const std::string& To) {
  for (size_t At = 0; (At = Text.find(From, At)) != std::string::npos; At += To.size()) Text.replace(At, From.size(), To);
  return Text;
}

std::string DescriptionText() {
  std::string Extensions;
  // The extensions are joined with single spaces, in the order OutputExtensions returns them.
  for (const auto& [Extension, Format] : OutputExtensions()) Extensions += (Extensions.empty() ? "" : " ") + std::string(Extension);
  return Replace(std::string(Description), "{extensions}", Extensions);
}

// "-j, --jobs N", "--pivot center|origin".
std::string Label(const TOptionSpec& Spec) {
  // The short form comes first only when the option has one. OptionArgument is empty for a switch,
  // so a switch gets no trailing space.
  std::string Label = Spec.Short ? std::string("-") + Spec.Short + ", " : "";
  Label += std::string("--") + Spec.Long;
  const std::string Argument = OptionArgument(Spec);
  return Argument.empty() ? Label : Label + " " + Argument;
}

// The words a shell completes after an option, space-separated.
std::string CompletionWords(const TOptionSpec& Spec) {
  std::string Words;
  // Words are joined with spaces, which is what compgen -W and zsh's (word ...) action both take.
  // ShownWords has already dropped aliases.
  for (const std::string& Word : ShownWords(Spec)) Words += (Words.empty() ? "" : " ") + Word;
  return Words;
}

// Text in roff: backslashes and hyphens as roff writes them, a line never starting a request.
std::string Roff(std::string_view Text) {
  std::string Out;
  bool LineStart = true;
  for (char C : Text) {
    // A roff line beginning with '.' or '\'' would be read as a request. The zero-width "\&" in
    // front makes it plain text.
    if (LineStart && (C == '.' || C == '\'')) Out += "\\&";
    // A backslash would begin a roff escape, so it is written as "\e". Hyphens become "\-" so
    // option names print as minus signs.
    if (C == '\\')
      Out += "\\e";
    else if (C == '-')
      Out += "\\-";
    else
      Out += C;
    // LineStart is true at the start of the text and afterwards only for the character just after
    // a newline, so only line-initial dots and quotes get escaped.
    LineStart = C == '\n';
  }
  return Out;
}

std::string Bold(std::string_view Text) { return "\\fB" + Roff(Text) + "\\fR"; }
std::string Italic(std::string_view Text) { return "\\fI" + Roff(Text) + "\\fR"; }

// A zsh _arguments description on one line, in single quotes: brackets and colons would end it.
std::string ZshDescription(std::string_view Text) {
  std::string Out;
  for (char C : Text) {
    // Inside an _arguments spec, '[' and ']' delimit the description and ':' separates fields, so
    // each gets a backslash.
    if (C == '[' || C == ']' || C == ':' || C == '\\') Out += '\\';
    // The spec is wrapped in shell single quotes. A quote closes the string, adds an escaped
    // quote, and reopens it. A newline becomes a space because each spec must stay on one line.
    if (C == '\'')
      Out += "'\\''";
    else
      Out += C == '\n' ? ' ' : C;
  }
  return Out;
}

}  // namespace

std::string NumberText(double Value) {
  char Text[32];
  // %.10g drops trailing zeros and uses no exponent for the ranges' numbers: 65535 stays 65535,
  // and 0.5 stays 0.5.
  std::snprintf(Text, sizeof Text, "%.10g", Value);
  return Text;
}

std::string RangeText(const TRange& Range, const char* Unit) {
  const std::string Min = NumberText(Range.Min) + Unit, Max = NumberText(Range.Max) + Unit;
  // With AboveMin, Min is excluded: {0, 200, true} with "%" reads "above 0% and up to 200%".
  return Range.AboveMin ? "above " + Min + " and up to " + Max : "from " + Min + " to " + Max;
}

std::string OptionArgument(const TOptionSpec& Spec) {
  // An explicit Argument wins. Otherwise a choice shows its words joined by '|', such as
  // "center|origin", and a switch gets an empty string.
  if (Spec.Argument) return Spec.Argument;
  std::string Words;
  for (const std::string& Word : ShownWords(Spec)) Words += (Words.empty() ? "" : "|") + Word;
  return Words;
}

std::string OptionHelp(const TOptionSpec& Spec) {
  std::string Help = Replace(Spec.Help, "{range}", RangeText(Spec.Range));
  Help = Replace(Help, "{percent}", RangeText(Spec.Percent, "%"));
  // Default is called on a default-constructed TStampOptions, so the help shows the struct's start
  // values. When both Default and DefaultNote are set, both parentheses are appended.
  if (Spec.Default) Help += " (" + Spec.Default(TStampOptions{}) + ")";
  if (Spec.DefaultNote) Help += std::string(" (") + Spec.DefaultNote + ")";
  return Help;
}

std::string HelpText(std::span<const TOptionSpec> Table) {
  // The column where help text starts. Continuation lines are indented this far as well.
  constexpr size_t HelpColumn = 23;
  std::string Text = "Usage: lumstamp [OPTIONS] INPUT... -o OUTPUT\n"
                     "       lumstamp [OPTIONS] --from LIST -o DIRECTORY\n";
  Text += std::string(Summary) + "\n\n" + DescriptionText() + "\n";
  for (const TGroup& Group : Groups) {
    Text += "\n";
    // The Program group gets no title line, only the blank line above it, so --help and --version
    // stand apart with no heading.
    if (Group.Group != TOptionGroup::Program)
      Text += std::string(Group.Title) + (Group.Note ? std::string(" (") + Group.Note + ")" : "") + ":\n";
    for (const TOptionSpec& Spec : Table) {
      if (Spec.Group != Group.Group) continue;
      std::string Line = "  " + Label(Spec);
      // A label shorter than the column is padded up to it: "  -j, --jobs N" is 14 characters, so
      // it gets 9 spaces. A label whose length plus two exceeds 23 gets only two spaces, and its
      // help starts out of line with the others.
      Line += Line.size() + 2 > HelpColumn ? std::string(2, ' ') : std::string(HelpColumn - Line.size(), ' ');
      Text += Line + Replace(OptionHelp(Spec), "\n", "\n" + std::string(HelpColumn, ' ')) + "\n";
    }
  }
  Text += "\n" + std::string(VariablesTitle) + " (" + VariablesNote + "):\n";
  for (const TFieldInfo& Field : Fields) {
    std::string Line = "  {" + std::string(Field.Name) + "}";
    Text += Line + std::string(HelpColumn - Line.size(), ' ') + Field.Help + "\n";
  }
  return Text + "\nExit status: " + ExitStatus + "\n" + InterruptStatus + "\n";
}

std::string ManPage(std::span<const TOptionSpec> Table) {
  std::string Page = ".\\\" lumstamp's manual page, made from its option table.\n"
                     ".TH LUMSTAMP 1 \"\" \"Lumeno\" \"User Commands\"\n"
                     ".SH NAME\nlumstamp \\- stamp a text watermark on image files\n"
                     ".SH SYNOPSIS\n"
                     ".B lumstamp\n[" + Italic("OPTIONS") + "] " + Italic("INPUT") + "... " + Bold("-o") + " " +
                     Italic("OUTPUT") + "\n.br\n"
                     ".B lumstamp\n[" + Italic("OPTIONS") + "] " + Bold("--from") + " " + Italic("LIST") + " " +
                     Bold("-o") + " " + Italic("DIRECTORY") + "\n";
  Page += ".SH DESCRIPTION\n" + Roff(Summary) + "\n.PP\n" + Roff(DescriptionText()) + "\n";
  Page += ".SH OPTIONS\n";
  for (const TGroup& Group : Groups) {
    Page += ".SS " + Roff(Group.Title) + "\n";
    if (Group.Note) Page += Roff(std::string(Group.Note) + ".") + "\n";
    for (const TOptionSpec& Spec : Table) {
      if (Spec.Group != Group.Group) continue;
      std::string Label = Spec.Short ? Bold(std::string("-") + Spec.Short) + ", " : "";
      Label += Bold(std::string("--") + Spec.Long);
      if (Spec.TakesValue()) Label += " " + Italic(OptionArgument(Spec));
      // The help's "\n" breaks become spaces because roff fills .TP paragraphs itself. A switch's
      // label gets no italic argument.
      Page += ".TP\n" + Label + "\n" + Roff(Replace(OptionHelp(Spec), "\n", " ")) + "\n";
    }
  }
  Page += ".SS " + Roff(VariablesTitle) + "\n" + Roff(std::string(VariablesNote) + ".") + "\n";
  for (const TFieldInfo& Field : Fields)
    Page += ".TP\n" + Bold("{" + std::string(Field.Name) + "}") + "\n" + Roff(Field.Help) + "\n";
  Page += ".SH EXIT STATUS\n" + Roff(std::string(ExitStatus) + " " + InterruptStatus) + "\n";
  Page += ".SH EXAMPLES\n";
  for (const auto& [What, Command] : Examples)
    Page += ".PP\n" + Roff(What) + "\n.PP\n.RS\n.nf\n" + Roff(Command) + "\n.fi\n.RE\n";
  return Page;
}

std::string BashCompletion(std::span<const TOptionSpec> Table) {
  std::string Names, Files, Plain, Choices;
  for (const TOptionSpec& Spec : Table) {
    const std::string Long = std::string("--") + Spec.Long;
    const std::string Forms = Spec.Short ? std::string("-") + Spec.Short + "|" + Long : Long;
    // Every option contributes its names to the list completed for a word starting with '-'.
    // Switches stop here because nothing follows them.
    Names += (Names.empty() ? "" : " ") + (Spec.Short ? std::string("-") + Spec.Short + " " : "") + Long;
    if (!Spec.TakesValue()) continue;
    // Each option that takes a value goes into one of three case arms matched on the previous
    // word. File completes file names. Words gets its own arm listing its words. Plain returns an
    // empty reply, so nothing is offered while its value is typed.
    if (Spec.Completion == TCompletion::File)
      Files += (Files.empty() ? "" : "|") + Forms;
    else if (Spec.Completion == TCompletion::Words)
      Choices += "    " + Forms + ") COMPREPLY=($(compgen -W '" + CompletionWords(Spec) + "' -- \"$cur\")); return ;;\n";
    else
      Plain += (Plain.empty() ? "" : "|") + Forms;
  }
  std::string Script = "# bash completion for lumstamp, made from its option table.\n"
                       "_lumstamp() {\n"
                       "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
                       "  # --option=value: the value after the option's name.\n"
                       "  if [[ $cur == --*=* ]]; then\n"
                       "    prev=${cur%%=*}\n"
                       "    cur=${cur#*=}\n"
                       "  fi\n"
                       "  case $prev in\n";
  Script += Choices;
  // Each of these arms is written only when it has patterns, because an arm with no pattern would
  // not be valid bash.
  if (!Files.empty()) Script += "    " + Files + ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
  if (!Plain.empty()) Script += "    " + Plain + ") COMPREPLY=(); return ;;\n";
  Script += "  esac\n"
            "  if [[ $cur == -* ]]; then\n"
            "    COMPREPLY=($(compgen -W '" + Names + "' -- \"$cur\"))\n"
            "  else\n"
            "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
            "  fi\n"
            "}\n"
            "complete -o filenames -F _lumstamp lumstamp\n";
  return Script;
}

std::string ZshCompletion(std::span<const TOptionSpec> Table) {
  // -s lets short switches be stacked, and -S makes "--" end the options, matching the parser's
  // clustering and its "--".
  std::string Script = "#compdef lumstamp\n# zsh completion for lumstamp, made from its option table.\n\n_arguments -s -S \\\n";
  for (const TOptionSpec& Spec : Table) {
    const std::string Help = "[" + ZshDescription(OptionHelp(Spec)) + "]";
    std::string Action;
    if (Spec.TakesValue()) {
      const std::string Argument = ZshDescription(OptionArgument(Spec));
      if (Spec.Completion == TCompletion::File)
        Action = ":" + Argument + ":_files";
      else if (Spec.Completion == TCompletion::Words)
        Action = ":" + Argument + ":(" + CompletionWords(Spec) + ")";
      else
        Action = ":" + Argument + ": ";
    }
    // A trailing "=" tells _arguments the value may follow either after '=' or as the next word.
    // For the short form, "+" lets it be attached or separate.
    const std::string Long = std::string("--") + Spec.Long + (Spec.TakesValue() ? "=" : "");
    Script += "  '" + Long + Help + Action + "' \\\n";
    if (Spec.Short)
      Script += "  '-" + std::string(1, Spec.Short) + (Spec.TakesValue() ? "+" : "") + Help + Action + "' \\\n";
  }
  // Every word that is not an option is completed as a file name, for the inputs.
  return Script + "  '*:image file:_files'\n";
}

}  // namespace lumstamp
