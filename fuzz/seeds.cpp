// fuzz_seeds DIR: writes the seed files of every fuzz target into DIR/<target>/.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "tools/qkp_write.h"

int main(int argc, char** argv) {
    using namespace QKL;
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    const std::string qkp = std::string(argv[1]) + "/qkp";
    mkdir(argv[1], 0755);
    mkdir(qkp.c_str(), 0755);
    int n = 0;
    for (int32 version : {2004002, 2005000, 2006000})
        for (QKP_DESC d : {QKP_SampleCube(), QKP_SampleBar()}) {
            d.Version = version;
            const std::string path = qkp + "/seed" + std::to_string(n++) + ".QKP";
            if (!FileBytesWrite(path.c_str(), QKP_Write(d))) return 1;
        }
    return 0;
}
