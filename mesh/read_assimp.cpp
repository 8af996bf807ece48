// The formats of no reader of our own go to assimp, which can abort or
// fault inside on a broken file. It runs in a child process that writes
// plain arrays into a pipe; the parent checks them like any file.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "mesh/read_formats.h"

// Assimp's own clean-ups that would merge or drop geometry behind our back
// stay off: welding is done by the caller on exact positions.
constexpr unsigned kReadSteps = aiProcess_Triangulate | aiProcess_PreTransformVertices;
// Counted in wall-clock seconds by alarm in the child, so waiting on a full pipe counts too.
constexpr unsigned kChildSeconds = 600;     // a reader still busy then is taken to hang
// The order is fixed: readInChild fills the header by these positions and unpackAnswer reads them
// back by the same ones.
constexpr int kHeaderValueCount = 4;        // polygons, points or lines, vertices, triangles
constexpr char kStatusGood = 'G';
constexpr char kStatusRefused = 'E';
constexpr int kCoordinateCount = 3;

static void appendBytes(std::string& out, const void* data, size_t size) {
  out.append(static_cast<const char*>(data), size);
}

static bool writeAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    // A pipe may accept only part of a large answer, so writing resumes after the bytes already
    // taken.
    const ssize_t written = write(fd, data.data() + done, data.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

// In the child: the whole answer, a status byte then the arrays or a message.
static std::string readInChild(const std::string& path, int maxVertexCount) {
  Assimp::Importer importer;
  // Read without post-processing first, because polygons can only be counted before kReadSteps
  // triangulates them.
  const aiScene* raw = importer.ReadFile(path, 0);
  if (raw == nullptr) return kStatusRefused + std::string("cannot read: ") + importer.GetErrorString();
  std::int64_t header[kHeaderValueCount] = {0, 0, 0, 0};
  for (unsigned m = 0; m < raw->mNumMeshes; ++m) {
    const aiMesh& mesh = *raw->mMeshes[m];
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      header[0] += mesh.mFaces[f].mNumIndices > kCornersPerTriangle;
    }
  }
  // Works on the scene the importer already holds. Pre-transforming the vertices applies the node
  // transforms, so the meshes can be joined below without walking the node tree.
  const aiScene* scene = importer.ApplyPostProcessing(kReadSteps);
  if (scene == nullptr) return kStatusRefused + std::string("cannot read: ") + importer.GetErrorString();
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh& mesh = *scene->mMeshes[m];
    header[2] += mesh.mNumVertices;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const bool isTriangle = mesh.mFaces[f].mNumIndices == kCornersPerTriangle;
      // Triangulation leaves points and lines as they are, so a face that still does not have
      // three corners is one of those.
      header[1] += !isTriangle;
      header[3] += isTriangle;
    }
  }
  // Checked before the arrays are built, so an oversized model costs only a short message in the
  // pipe.
  if (header[2] > maxVertexCount) {
    return kStatusRefused + std::to_string(header[2]) + " vertices, more than the limit of " +
           std::to_string(maxVertexCount);
  }
  std::string out(1, kStatusGood);
  // Raw memory layout is enough here, since both ends are the same program on the same machine.
  appendBytes(out, header, sizeof header);
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh& mesh = *scene->mMeshes[m];
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
      const double xyz[kCoordinateCount] = {mesh.mVertices[v].x, mesh.mVertices[v].y, mesh.mVertices[v].z};
      appendBytes(out, xyz, sizeof xyz);
    }
  }
  // Assimp numbers vertices per mesh, while the answer holds one joined array. If the first mesh
  // has 8 vertices, index 2 of the second becomes 10. The offset must grow in the same mesh order
  // in which the positions were written.
  std::int64_t offset = 0;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh& mesh = *scene->mMeshes[m];
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& face = mesh.mFaces[f];
      // Must skip exactly the faces left out of header[3], or the sizes would not match in the
      // parent.
      if (face.mNumIndices != kCornersPerTriangle) continue;
      for (int k = 0; k < kCornersPerTriangle; ++k) {
        const std::int64_t index = offset + face.mIndices[k];
        appendBytes(out, &index, sizeof index);
      }
    }
    offset += mesh.mNumVertices;
  }
  return out;
}

[[noreturn]] static void runChild(const std::string& path, int maxVertexCount, int fd) {
  // Whatever the library prints on its way down is not ours to show.
  const int quiet = open("/dev/null", O_WRONLY);
  if (quiet >= 0) dup2(quiet, STDERR_FILENO);
  // SIGALRM ends the process by default, and the parent recognises that signal as a timeout.
  alarm(kChildSeconds);
  std::string answer;
  try {
    answer = readInChild(path, maxVertexCount);
  } catch (const std::exception& failure) {
    answer = kStatusRefused + std::string("cannot read: ") + failure.what();
  } catch (...) {
    answer = kStatusRefused + std::string("cannot read: the reader failed");
  }
  // _exit leaves out the exit handlers and stdio flushing inherited from the parent, which would
  // otherwise run a second time in the child.
  _exit(writeAll(fd, answer) ? 0 : 1);
}

static bool readAnswer(int fd, std::string& answer) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    // End of file comes once no process holds the write end, normally when the child has exited.
    if (got == 0) return true;
    answer.append(buffer, static_cast<size_t>(got));
  }
}

// Checks the child's arrays as strictly as a file's.
static bool unpackAnswer(const std::string& prefix, const std::string& answer, int maxVertexCount,
                         MeshSource& source, std::string& error) {
  if (!answer.empty() && answer[0] == kStatusRefused) {
    error = prefix + answer.substr(1);
    return false;
  }
  std::int64_t header[kHeaderValueCount];
  // The size test comes before the copy, so a child that ended early cannot cause a read past the
  // answer.
  if (answer.size() < 1 + sizeof header || answer[0] != kStatusGood) {
    error = prefix + "cannot read: the reader gave no answer";
    return false;
  }
  std::memcpy(header, answer.data() + 1, sizeof header);
  const std::int64_t vertexCount = header[2];
  const std::int64_t triangleCount = header[3];
  const size_t rest = answer.size() - 1 - sizeof header;
  const size_t vertexBytes = kCoordinateCount * sizeof(double);
  const size_t triangleBytes = kCornersPerTriangle * sizeof(std::int64_t);
  // The triangle count is first bounded by division, so the products below cannot overflow. The
  // sizes must then match exactly: 4 vertices and 4 triangles need 4 * 24 + 4 * 24 = 192 bytes
  // after the header.
  if (header[0] < 0 || header[0] > INT_MAX || header[1] < 0 || header[1] > INT_MAX || vertexCount < 0 ||
      vertexCount > maxVertexCount || triangleCount < 0 ||
      static_cast<std::uint64_t>(triangleCount) > rest / triangleBytes ||
      static_cast<std::uint64_t>(vertexCount) * vertexBytes + static_cast<std::uint64_t>(triangleCount) * triangleBytes != rest) {
    error = prefix + "cannot read: the reader's answer does not add up";
    return false;
  }
  source.polygonCount = static_cast<int>(header[0]);
  source.pointOrLineCount = static_cast<int>(header[1]);
  // The arrays start at offset 33, after the status byte and four 8-byte counts. They are
  // therefore not aligned for double or int64, which is why values are copied out with memcpy.
  const char* at = answer.data() + 1 + sizeof header;
  source.positions.resize(static_cast<size_t>(vertexCount));
  for (Vec3d& p : source.positions) {
    double xyz[kCoordinateCount];
    std::memcpy(xyz, at, sizeof xyz);
    p = Vec3d{xyz[0], xyz[1], xyz[2]};
    at += vertexBytes;
  }
  source.triangles.resize(static_cast<size_t>(triangleCount) * kCornersPerTriangle);
  for (int& corner : source.triangles) {
    std::int64_t index = 0;
    std::memcpy(&index, at, sizeof index);
    at += sizeof index;
    // Tested while still 64 bits wide; narrowing first could turn a bad index into one that looks
    // valid.
    if (index < 0 || index >= vertexCount) {
      error = prefix + "cannot read: the reader gave index " + std::to_string(index) + " of " +
              std::to_string(vertexCount) + " vertices";
      return false;
    }
    corner = static_cast<int>(index);
  }
  return true;
}

bool readWithAssimp(const std::string& path, int maxVertexCount, MeshSource& source, std::string& error) {
  const std::string prefix = "mesh: " + path + ": ";
  // Opened only to report a missing or unreadable file with the system's own reason, before a
  // process is started for it.
  const int probe = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (probe < 0) {
    error = prefix + "cannot open: " + std::strerror(errno);
    return false;
  }
  close(probe);
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    error = prefix + "cannot read: no pipe to the reader (" + std::strerror(errno) + ")";
    return false;
  }
  const pid_t child = fork();
  if (child < 0) {
    error = prefix + "cannot read: no process for the reader (" + std::strerror(errno) + ")";
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return false;
  }
  if (child == 0) {
    close(pipeEnds[0]);
    // Does not return, so the child never reaches the parent's code below.
    runChild(path, maxVertexCount, pipeEnds[1]);
  }
  // The parent must give up its copy of the write end, or readAnswer would never see the end of
  // the pipe.
  close(pipeEnds[1]);
  std::string answer;
  // Read to the end before waiting: a child with more to send than the pipe holds blocks until
  // someone reads, so waiting first would leave both processes stuck.
  const bool complete = readAnswer(pipeEnds[0], answer);
  close(pipeEnds[0]);
  int status = 0;
  // Collects the child so that it does not remain a zombie; a wait interrupted by a signal is
  // repeated.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    error = prefix + "cannot read: " +
            (signal == SIGALRM ? "the reader was still busy after " + std::to_string(kChildSeconds) + " s"
                               : "the reader stopped on signal " + std::to_string(signal) + " (" +
                                     strsignal(signal) + ")");
    return false;
  }
  // A partly written answer makes the child exit with 1, so it is refused here before any
  // unpacking.
  if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = prefix + "cannot read: the reader did not finish";
    return false;
  }
  return unpackAnswer(prefix, answer, maxVertexCount, source, error);
}
