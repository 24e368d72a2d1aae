/*
 * Tells video files from other media by comparing the name's extension with four upper-case
 * spellings.
 */
#include "anim2d/movie_kind.h"

#include <string>

#include "core/file_names.h"

namespace QKL {

bool MovieIsVideo(const char* path) {
    const std::string extension = FileExtension(path);
    for (const char* video : {"ASX", "AVI", "MPG", "WMV"})
        if (extension == video) return true;
    return false;
}

}  // namespace QKL
