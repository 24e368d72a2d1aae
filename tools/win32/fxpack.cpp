// fxpack: compiles the library's effect files into the effect binaries the
// platform's loader reads from memory (.fxo), assembling their shaders with
// D3DXAssembleShader. Runs at build time, under Wine on these machines.
//   fxpack OUTDIR FILE.fx...   writes OUTDIR/FILE.fxo for each; on the first
//                              error prints "file(line): error: text", exits 1
#include <windows.h>
#include <d3dx9.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/fx/fx_effect.h"

namespace {

// The line D3DX's messages name: "Line 3: ..." from Wine's assembler,
// "(3,5): error ..." from Microsoft's.
int LineOf(const std::string& messages) {
    int line = 0;
    const std::size_t wine = messages.find("Line ");
    if (wine != std::string::npos && std::sscanf(messages.c_str() + wine, "Line %d", &line) == 1) return line;
    const std::size_t paren = messages.find('(');
    if (paren != std::string::npos && std::sscanf(messages.c_str() + paren, "(%d,", &line) == 1) return line;
    return 0;
}

// The callback FX_Write gets for turning shader assembly into bytecode. Success fills code;
// failure leaves code alone and sets messages and line. Both D3DX buffers are released on every
// path.
bool Assemble(const std::string& assembly, std::vector<QKL::uint8>* code, std::string* messages, QKL::int32* line) {
    ID3DXBuffer* shader = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT hr = D3DXAssembleShader(assembly.data(), static_cast<UINT>(assembly.size()), nullptr, nullptr, 0,
                                          &shader, &errors);
    if (errors) {
        // The text can end in a null and newlines, which would otherwise land inside the printed
        // error. Having text does not decide the outcome; hr and shader do.
        messages->assign(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
        while (!messages->empty() && (messages->back() == '\0' || messages->back() == '\n')) messages->pop_back();
        errors->Release();
    }
    if (FAILED(hr) || !shader) {
        if (messages->empty()) *messages = "D3DXAssembleShader failed";
        *line = LineOf(*messages);
        // One line of text in the build's output.
        for (char& c : *messages)
            if (c == '\n') c = ' ';
        if (shader) shader->Release();
        return false;
    }
    const auto* bytes = static_cast<const QKL::uint8*>(shader->GetBufferPointer());
    // Copied before Release, as the bytes belong to the buffer.
    code->assign(bytes, bytes + shader->GetBufferSize());
    shader->Release();
    return true;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Searched after the folder is cut off, so a dot in a folder name does not count. Only the
    // last extension goes: fx/a.b.fx gives a.b.
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

int main(int argc, char** argv) {
    const char usage[] = "usage: fxpack OUTDIR FILE.fx...\n"
                         "  compiles each effect file into OUTDIR/NAME.fxo (errors as FILE(LINE): error: ...)\n";
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc < 3) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::string outDir = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string path = argv[i];
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: error: cannot be read\n", path.c_str());
            return 1;
        }
        // The extra parentheses round the first iterator keep this from being parsed as a function
        // declaration.
        const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        QKL::FX_EFFECT effect;
        QKL::FX_ERROR error;
        std::vector<QKL::uint8> binary;
        // Writing runs only if parsing succeeded, and the message printed on failure comes from
        // error. The output is opened after both, so a failed compile leaves an existing .fxo
        // untouched, and files finished earlier in the loop stay.
        if (!QKL::FX_Parse(source, path, &effect, &error) || !QKL::FX_Write(effect, Assemble, path, &binary, &error)) {
            std::fprintf(stderr, "%s\n", error.Message().c_str());
            return 1;
        }
        const std::string outPath = outDir + "/" + BaseName(path) + ".fxo";
        // Binary mode matters on Windows: text mode would put a carriage return before each byte
        // of value 10 and corrupt the effect.
        std::ofstream out(outPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(binary.data()), static_cast<std::streamsize>(binary.size()));
        if (!out) {
            std::fprintf(stderr, "%s: error: cannot be written\n", outPath.c_str());
            return 1;
        }
        std::printf("%s -> %s (%u bytes)\n", path.c_str(), outPath.c_str(), static_cast<unsigned>(binary.size()));
    }
    return 0;
}
