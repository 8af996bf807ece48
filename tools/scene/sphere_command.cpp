/*
 * Takes a mesh from its path to a written sphere OBJ, reporting on the way. One TriangleMesh goes
 * through reading, checking and, unless coordinates are kept, normalising; computeSphereMap then
 * yields points that are paired with its triangles. The steps share one error string, and the
 * first to fail ends the run through failWith. Results go to `out`, progress and failures to
 * `err`.
 */
#include "tools/scene/sphere_command.h"

#include <string>

#include "core/stage_clock.h"
#include "mesh/check.h"
#include "mesh/normalise.h"
#include "mesh/obj_writer.h"
#include "mesh/read.h"
#include "mesh/sphere_map.h"
#include "tools/scene/progress_printer.h"
#include "tools/tool_exit.h"

constexpr const char* kCommandName = "prelune-scene sphere";

static void printReadReport(std::FILE* out, const std::string& path, const TriangleMesh& mesh,
                            const MeshReadReport& report) {
  std::fprintf(out, "%s: read %s: %d vertices, %d triangles", kCommandName, path.c_str(),
               countVertices(mesh), countTriangles(mesh));
  // The parenthesis opened here is closed by the last call below, so the optional counts can join
  // the same line when they are above zero.
  std::fprintf(out,
               " (of %d vertices as read: %d welded, %d split at pinch points, %d unused; %d "
               "polygons triangulated",
               report.fileVertexCount, report.weldedVertexCount, report.splitVertexCount,
               report.unusedVertexCount, report.polygonCount);
  if (report.pointOrLineCount > 0) {
    std::fprintf(out, "; %d points or lines dropped", report.pointOrLineCount);
  }
  if (report.repeatedCornerCount > 0) {
    std::fprintf(out, "; %d triangles with a repeated corner dropped", report.repeatedCornerCount);
  }
  std::fprintf(out, ")\n");
}

// Each line depends on its own finding, so a mesh with nothing to report prints nothing here.
static void printCheckReport(std::FILE* out, const MeshCheckReport& report) {
  if (report.reorientedFaceCount > 0) {
    std::fprintf(out, "%s: reoriented %d faces to agree with their neighbours\n", kCommandName,
                 report.reorientedFaceCount);
  }
  if (report.turnedInsideOut) {
    std::fprintf(out, "%s: the mesh was inside out; turned every face\n", kCommandName);
  }
  if (report.zeroAreaFaceCount > 0) {
    std::fprintf(out, "%s: %d faces of zero area, kept\n", kCommandName, report.zeroAreaFaceCount);
  }
}

int runSphereCommand(const SphereCommandOptions& options, std::FILE* out, std::FILE* err) {
  const Clock::time_point start = Clock::now();
  TriangleMesh mesh;
  MeshReadReport readReport;
  std::string error;
  if (!readMesh(options.meshPath, mesh, readReport, error, options.maxVertexCount)) {
    return failWith(err, error);
  }
  printReadReport(out, options.meshPath, mesh, readReport);

  MeshCheckReport checkReport;
  if (!checkMesh(options.meshPath, mesh, checkReport, error)) return failWith(err, error);
  printCheckReport(out, checkReport);

  if (options.keepCoordinates) {
    std::fprintf(out, "%s: kept the input coordinates\n", kCommandName);
  } else {
    MeshTransform transform;
    if (!computeNormalisingTransform(options.meshPath, mesh, transform, error)) {
      return failWith(err, error);
    }
    applyTransform(transform, mesh);
    // The centre is subtracted before scaling: with centre (1, 0, 0) and scale 2, the point (1.5,
    // 0, 0) becomes (1, 0, 0).
    std::fprintf(out,
                 "%s: normalised: p' = (p - (%.9g, %.9g, %.9g)) * %.9g, farthest vertex at radius %g\n",
                 kCommandName, transform.centre.x, transform.centre.y, transform.centre.z,
                 transform.scale, kFramedRadius);
  }
  // Taken before the mapping starts, so it covers all the steps above, including their printing;
  // the mapping brings its own times in `figures`.
  const double prepareSeconds = secondsSince(start);

  Vec3dArray spherePoints;
  SphereMapFigures figures;
  ProgressPrinter printer;
  printer.err = err;
  printer.prefix = kCommandName;
  // Holds `printer` by reference, because the throttling state must carry over from one call to
  // the next. `printer` therefore has to outlive `progress`.
  const SphereMapProgress progress = [&printer](const char* stage, double fraction) {
    printer.report(stage, fraction);
  };
  if (!computeSphereMap(options.meshPath, mesh, spherePoints, figures, progress, error)) {
    return failWith(err, error);
  }
  // Printed ahead of the write, so the figures are seen even when the OBJ can't be written.
  std::fprintf(out,
               "%s: sphere map: %d flipped faces, area-ratio spread %.1f (p99/p1), worst ratio %.1f\n",
               kCommandName, figures.flippedFaceCount, figures.areaRatioSpread,
               figures.worstAreaRatio);
  std::fprintf(out,
               "%s: time: read, check and normalise %.2f s, simplify %.2f s, refine %.2f s, "
               "relax %.2f s (%d sweeps)\n",
               kCommandName, prepareSeconds, figures.simplifySeconds, figures.refineSeconds,
               figures.relaxSeconds, figures.relaxSweepCount);

  // The triangles are reused unchanged and index into the new positions, so spherePoints must
  // follow the vertex order of `mesh`.
  TriangleMesh sphere;
  sphere.positions = spherePoints;
  sphere.triangles = mesh.triangles;
  const std::string comment =
      "spherical map of " + options.meshPath + ": " + std::to_string(figures.flippedFaceCount) +
      " flipped faces\nwritten by prelune-scene sphere";
  if (!writeMeshObj(options.outputPath, sphere, comment, error)) return failWith(err, error);
  std::fprintf(out, "%s: wrote %s\n", kCommandName, options.outputPath.c_str());
  // Tested after the write on purpose of order: a folded map, even with one flipped face, leaves
  // its OBJ on disk but still ends with kExitFailure.
  if (figures.flippedFaceCount > 0) {
    return failWith(err, "mesh: " + options.meshPath + ": the spherical map folds " +
                         std::to_string(figures.flippedFaceCount) + " faces");
  }
  return kExitSuccess;
}
