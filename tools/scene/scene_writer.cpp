/*
 * Builds the text of a generated scene in memory and, separately, stores a text as a file.
 * formatScene appends to one string in file order, with small helpers that print each number
 * through a stack buffer. writeTextFile knows nothing of the format and reports trouble through
 * its error string.
 */
#include "tools/scene/scene_writer.h"

#include <cstdio>

// Room for any double in "%.17g" and for any int.
constexpr int kNumberBufferSize = 40;
// Printed as the third header integer, which readers ignore.
constexpr int kReservedHeaderValue = 0;

static void appendReal(std::string& text, double value) {
  char buffer[kNumberBufferSize];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  text += buffer;
}

static void appendInt(std::string& text, int value) {
  char buffer[kNumberBufferSize];
  std::snprintf(buffer, sizeof buffer, "%d", value);
  text += buffer;
}

static void appendTriple(std::string& text, double x, double y, double z) {
  appendReal(text, x);
  text += ' ';
  appendReal(text, y);
  text += ' ';
  appendReal(text, z);
  text += '\n';
}

std::string formatScene(const GeneratedScene& scene) {
  const ControlMesh& control = scene.controlMesh;
  // Counted from the first shape alone, so every other shape needs as many grids or the header
  // won't match the blocks below.
  const int patchCount = scene.shapeGrids.empty()
                             ? 0
                             : static_cast<int>(scene.shapeGrids[0].size());
  std::string text;
  appendInt(text, scene.maxLevel);
  text += ' ';
  appendInt(text, patchCount);
  text += ' ';
  appendInt(text, kReservedHeaderValue);
  text += "\n\n";
  for (const std::vector<DoubleArray>& grids : scene.shapeGrids) {
    for (const DoubleArray& grid : grids) {
      // A grid is a flat x, y, z run. Testing i + 2 rather than size() - 2 keeps an empty grid
      // from wrapping round; 7 values give two lines and the last is left out.
      for (size_t i = 0; i + 2 < grid.size(); i += 3) {
        appendTriple(text, grid[i], grid[i + 1], grid[i + 2]);
      }
      text += '\n';
    }
  }
  // Taken from the first key, so all keys must hold the same number of positions.
  const int vertexCount =
      control.keyPositions.empty() ? 0 : static_cast<int>(control.keyPositions[0].size());
  appendInt(text, vertexCount);
  text += ' ';
  appendInt(text, static_cast<int>(control.keyTimes.size()));
  text += "\n\n";
  for (double time : control.keyTimes) {
    appendReal(text, time);
    text += '\n';
  }
  text += '\n';
  for (const Vec3dArray& key : control.keyPositions) {
    for (const Vec3d& p : key) {
      appendTriple(text, p.x, p.y, p.z);
    }
    text += '\n';
  }
  for (const IntArray& corners : control.patchCorners) {
    for (size_t i = 0; i < corners.size(); ++i) {
      if (i > 0) {
        text += ' ';
      }
      appendInt(text, corners[i]);
    }
    text += '\n';
  }
  return text;
}

bool writeTextFile(const std::string& path, const std::string& text, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = "prelune-scene: " + path + ": cannot open for writing";
    return false;
  }
  const size_t written = std::fwrite(text.data(), 1, text.size(), file);
  // Closing flushes what is still buffered, so a full disk may show up only here. It runs after a
  // short write too, which releases the file either way.
  const bool closed = std::fclose(file) == 0;
  if (written != text.size() || !closed) {
    error = "prelune-scene: " + path + ": write failed";
    return false;
  }
  return true;
}
