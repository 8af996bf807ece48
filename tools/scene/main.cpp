// prelune-scene: makes the default scene and normal maps, and checks scene
// files with the viewer's own reader.
//
//   prelune-scene generate DIR [--rle]
//   prelune-scene check FILE
//   prelune-scene sphere MESH OUT.obj [--keep-coordinates] [--max-vertices N]
//   prelune-scene import A B DIR [--level L] [--patches 32|64]
//       [--up AXIS[,AXIS]] [--rotate-a DEGX,DEGY,DEGZ] [--rotate-b DEGX,DEGY,DEGZ]
//       [--keep-coordinates] [--rle] [--force] [--max-vertices N] [--landmarks FILE|A.pp,B.pp]
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/arguments.h"
#include "tools/scene/check.h"
#include "import/base_mesh.h"
#include "mesh/read.h"
#include "patch/patch.h"
#include "tools/scene/generate.h"
#include "tools/scene/import_command.h"
#include "tools/scene/sphere_command.h"
#include "tools/tool_exit.h"

namespace {

// Turns a command line into one call of generate, check, sphere or import, and its result into the
// process exit status. The option table drives the parsing and the command table says how many
// paths and which options go with each name. main first settles help, the command, its path count
// and its options, in that order, so the branches that follow can index the paths without further
// checks. An option that was not given leaves the default in the option struct untouched. Wrong
// usage ends in one line on stderr that includes the usage text, while failures of generate and
// check print only their own message.
constexpr const char* kProgramName = "prelune-scene";
// Shown both in the help and in each usage error. It is written by hand, so a change to
// kOptionTable or kCommands has to be repeated here.
constexpr const char* kUsage =
    "usage: prelune-scene generate DIR [--rle] | prelune-scene check FILE | "
    "prelune-scene sphere MESH OUT.obj [--keep-coordinates] [--max-vertices N] | "
    "prelune-scene import A B DIR [--level L] [--patches 32|64] [--up AXIS[,AXIS]] "
    "[--rotate-a DEGX,DEGY,DEGZ] [--rotate-b DEGX,DEGY,DEGZ] [--keep-coordinates] [--rle] [--force] "
    "[--max-vertices N] [--landmarks FILE|A.pp,B.pp]";
// The option table asks for this many angles per list, and main reads reals[0] to reals[2], so the
// two must change together.
constexpr int kRotationAngleCount = 3;
constexpr double kLargestAngle = 1e6; // degrees; any turn is far below

// Defined ahead of kOptionTable because namespace-scope objects in one file are initialised in
// order, and the table calls c_str() on this string while it is being built. Taking the number
// from kDefaultMaxVertexCount keeps the help in step with the default in ImportCommandOptions.
const std::string kMaxVerticesHelp =
    "sphere, import: refuse a mesh of more than N vertices, from its header (default " +
    std::to_string(kDefaultMaxVertexCount) + ")";

// Position matters: parsed.values runs parallel to this table, and checkOptionsApply pairs the two
// by index. The names are matched as text by findOption calls in main and by the lists in
// kCommands, so renaming an option means changing it there too. The defaults quoted for level and
// patches repeat the initialisers in ImportCommandOptions and have to follow them.
const std::vector<OptionSpec> kOptionTable = {
    {"rle", OptionKind::kFlag, "", "generate, import: write the normal maps run-length encoded (TGA type 10)"},
    {"keep-coordinates", OptionKind::kFlag, "",
     "sphere, import: keep the meshes' coordinates (no centring, scaling or turning)"},
    {"level", OptionKind::kInt, "L", "import: finest level of the patches (default 5)", 0,
     kMaxSupportedLevel},
    {"patches", OptionKind::kInt, "32|64", "import: patches of the base mesh (default 32)",
     kSphereBasePatchCount, kFineSphereBasePatchCount, "32 or 64"},
    {"up", OptionKind::kText, "AXIS[,AXIS]",
     "import: axis of the meshes (or of A, then B) that points up: x, y, z, -x, -y or -z"},
    {"rotate-a", OptionKind::kRealList, "DEGX,DEGY,DEGZ",
     "import: turn A about x, y, then z once it stands up", -kLargestAngle, kLargestAngle,
     "three angles in degrees, DEGX,DEGY,DEGZ", kRotationAngleCount},
    {"rotate-b", OptionKind::kRealList, "DEGX,DEGY,DEGZ",
     "import: turn B about x, y, then z after aligning it", -kLargestAngle, kLargestAngle,
     "three angles in degrees, DEGX,DEGY,DEGZ", kRotationAngleCount},
    {"force", OptionKind::kFlag, "", "import: replace a DIR that is not empty"},
    {"max-vertices", OptionKind::kInt, "N",
     kMaxVerticesHelp.c_str(), 1, INT_MAX},
    {"landmarks", OptionKind::kText, "FILE|A.pp,B.pp",
     "import: points that correspond (lines \"xA yA zA xB yB zB [name]\", or two MeshLab "
     "picked-points files paired by name)", 0, 0, "landmark file"},
    {"help", OptionKind::kFlag, "", "print this help", 0, 0, "", 0, 'h'},
};

// A command: its name, the number of paths it takes, and the options that
// apply to it (besides --help); `paths` names the paths in the message of a
// wrong count ("" for the plain count).
struct Command {
  const char* name;
  // Leaves out the command name itself, so import with A, B and DIR counts 3.
  int pathCount;
  // Spelled as in kOptionTable, without the dashes, because checkOptionsApply compares the two as
  // strings.
  std::vector<const char*> options;
  // Must not be null, since main looks at its first character to choose the message.
  const char* paths = "";
};

// A new entry also needs its own branch in main, because whatever no branch there picks up is run
// as check.
const Command kCommands[] = {
    {"generate", 1, {"rle"}},
    {"check", 1, {}},
    {"sphere", 2, {"keep-coordinates", "max-vertices"}},
    {"import", 3, {"level", "patches", "up", "rotate-a", "rotate-b", "keep-coordinates", "rle", "force",
                   "max-vertices", "landmarks"},
     "two meshes and a folder"},
};

// Reads the value of --up: one axis for both meshes, or two (A,B).
bool parseUpAxes(const std::string& text, UpAxis axes[2], std::string& error) {
  // Splits at the first comma only: "x,-z" gives "x" for A and "-z" for B. Without a comma, find
  // returns npos, substr then takes the whole text, and "z" serves both meshes.
  const size_t comma = text.find(',');
  const std::string first = text.substr(0, comma);
  const std::string second = comma == std::string::npos ? first : text.substr(comma + 1);
  // The second axis is parsed only if the first one succeeded, so after a false return axes may be
  // half updated and should not be used.
  if (!parseUpAxis(first, axes[0]) || !parseUpAxis(second, axes[1])) {
    error = "--up: \"" + text + "\" is not an axis x, y, z, -x, -y or -z, or two of them A,B";
    return false;
  }
  return true;
}

// One line: what was wrong, then the usage in parentheses.
int failUsage(const std::string& what) {
  // Hands back the status from failWith, which lets main report and leave in a single return
  // statement.
  return failWith(stderr, std::string(kProgramName) + ": " + what + " (" + kUsage + ")");
}

std::string formatHelp() {
  return std::string("Makes and checks Prelune scene files; maps meshes onto the sphere; makes scenes from two "
                     "meshes.\n\n") + kUsage + "\n\n" +
         formatOptionHelp(kOptionTable);
}

int runGenerate(const std::string& dir, bool runLength) {
  std::string error;
  if (!generateSceneFiles(dir, runLength ? TgaEncoding::kRunLength : TgaEncoding::kRaw, error)) {
    return failWith(stderr, error);
  }
  std::printf("%s: wrote the scene and six normal maps to %s\n", kProgramName, dir.c_str());
  return kExitSuccess;
}

int runCheck(const std::string& path) {
  SceneSummary summary;
  std::string error;
  // The summary is printed only after checkScene succeeds, so a refused file puts nothing on
  // stdout from here.
  if (!checkScene(path.c_str(), summary, error)) return failWith(stderr, error);
  std::fputs(formatSceneSummary(path.c_str(), summary).c_str(), stdout);
  return kExitSuccess;
}

// Refuses an option that was given but does not apply to `command`.
bool checkOptionsApply(const ParsedArguments& parsed, const Command& command,
                       std::string& error) {
  // Goes through the options in table order and stops at the first one that does not fit, so a
  // command line with several misplaced options is told about one of them.
  for (std::size_t i = 0; i < kOptionTable.size(); ++i) {
    const char* name = kOptionTable[i].name;
    if (!parsed.values[i].given || std::strcmp(name, "help") == 0) continue;
    bool applies = false;
    for (const char* allowed : command.options) applies |= std::strcmp(allowed, name) == 0;
    if (!applies) {
      // Collects the commands that do list the option, to tell the user where it belongs. With
      // "check FILE --rle" the loop finds generate and import, and the message reads "--rle
      // applies to generate and import only".
      std::string users;
      for (const Command& other : kCommands) {
        for (const char* allowed : other.options) {
          if (std::strcmp(allowed, name) == 0) users += (users.empty() ? "" : " and ") + std::string(other.name);
        }
      }
      error = std::string("--") + name + " applies to " + users + " only";
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  ParsedArguments parsed;
  std::string error;
  if (!parseArguments(argc, argv, kOptionTable, parsed, error)) return failUsage(error);
  // Comes before the command is looked at, so --help works alone or beside an incomplete command.
  // The arguments still have to parse first.
  if (findOption(parsed, kOptionTable, "help").given) {
    std::fputs(formatHelp().c_str(), stdout);
    return kExitSuccess;
  }
  const std::vector<std::string>& arguments = parsed.positionals;
  if (arguments.empty()) return failUsage("missing command");
  const Command* command = nullptr;
  for (const Command& candidate : kCommands) {
    if (arguments[0] == candidate.name) command = &candidate;
  }
  if (command == nullptr) return failUsage("unknown command \"" + arguments[0] + "\"");
  // The first positional is the command name, so it is taken off the count. The list is known not
  // to be empty here, which keeps the result at 0 or more.
  const int pathCount = static_cast<int>(arguments.size()) - 1;
  // Commands with their own wording are answered first: "import a.obj" yields "import takes two
  // meshes and a folder, found 1 path". From here on, a matching count is what makes arguments[1]
  // to arguments[3] valid to read.
  if (pathCount != command->pathCount && command->paths[0] != '\0') {
    return failUsage(std::string(command->name) + " takes " + command->paths + ", found " +
                     std::to_string(pathCount) + (pathCount == 1 ? " path" : " paths"));
  }
  // Plain wording for the rest: sphere with one path yields "sphere takes exactly 2 paths, found
  // 1".
  if (pathCount != command->pathCount) {
    return failUsage(std::string(command->name) + " takes exactly " +
                     (command->pathCount == 1 ? std::string("one path")
                                              : std::to_string(command->pathCount) + " paths") +
                     ", found " + std::to_string(pathCount));
  }
  // Done before any command starts, so a misplaced option is refused rather than silently ignored
  // and nothing has been written yet.
  if (!checkOptionsApply(parsed, *command, error)) return failUsage(error);

  if (std::strcmp(command->name, "generate") == 0) {
    return runGenerate(arguments[1], findOption(parsed, kOptionTable, "rle").given);
  }
  if (std::strcmp(command->name, "import") == 0) {
    ImportCommandOptions import;
    import.meshA = arguments[1];
    import.meshB = arguments[2];
    import.outputDir = arguments[3];
    // Values are copied only when given, here and below, so the initialisers of
    // ImportCommandOptions remain the one source of defaults for the run.
    const OptionValue& level = findOption(parsed, kOptionTable, "level");
    if (level.given) import.maxLevel = level.intValue;
    const OptionValue& patches = findOption(parsed, kOptionTable, "patches");
    if (patches.given) import.patchCount = patches.intValue;
    // Whether the option was given is passed on as well as the axes, because "--up y" names the
    // same axes as the default yet also restricts how B may be turned.
    const OptionValue& up = findOption(parsed, kOptionTable, "up");
    if (up.given && !parseUpAxes(up.text, import.up, error)) return failUsage(error);
    import.upGiven = up.given;
    // Reading three elements relies on the count in the option table. When the option is absent
    // the list is not touched.
    const OptionValue& rotateA = findOption(parsed, kOptionTable, "rotate-a");
    if (rotateA.given) import.rotateADegrees = {rotateA.reals[0], rotateA.reals[1], rotateA.reals[2]};
    const OptionValue& rotateB = findOption(parsed, kOptionTable, "rotate-b");
    if (rotateB.given) import.rotateBDegrees = {rotateB.reals[0], rotateB.reals[1], rotateB.reals[2]};
    import.keepCoordinates = findOption(parsed, kOptionTable, "keep-coordinates").given;
    import.runLength = findOption(parsed, kOptionTable, "rle").given;
    import.force = findOption(parsed, kOptionTable, "force").given;
    const OptionValue& maxVertices = findOption(parsed, kOptionTable, "max-vertices");
    if (maxVertices.given) import.maxVertexCount = maxVertices.intValue;
    // Passed on as plain text; whether it names one file or an A.pp,B.pp pair is not decided here.
    const OptionValue& landmarks = findOption(parsed, kOptionTable, "landmarks");
    if (landmarks.given) import.landmarks = landmarks.text;
    return runImportCommand(import, stdout, stderr);
  }
  if (std::strcmp(command->name, "sphere") == 0) {
    // The braces fill the fields by position, so they depend on the order in which
    // SphereCommandOptions declares them: mesh, output, then the keep-coordinates flag.
    SphereCommandOptions options{arguments[1], arguments[2],
                                 findOption(parsed, kOptionTable, "keep-coordinates").given};
    const OptionValue& maxVertices = findOption(parsed, kOptionTable, "max-vertices");
    if (maxVertices.given) options.maxVertexCount = maxVertices.intValue;
    return runSphereCommand(options, stdout, stderr);
  }
  // Only check gets this far: an unknown name was refused above, and the other three commands have
  // returned.
  return runCheck(arguments[1]);
}
