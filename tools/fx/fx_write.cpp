// Writing the compiled effect binary (fx_2_0).
//
// Layout: the tag 0xFEFF0901, then the offset of the structure, both
// counted from byte 8; then a data area of names, type definitions and
// values; then the structure: the counts, the parameters, the techniques
// with their passes and states, and last the strings and the resources
// (shader byte code and the names that reference states point at). Every
// offset inside is counted from byte 8 and every item is 4-byte aligned.
//
// The shader-constant states of a pass are not written as states: they go
// into the constant tables of the pass's shaders, which the loader sets
// whole (it sets only the first register of a matrix from such a state).
#include <cstring>

#include <map>

#include "tools/fx/fx_constants.h"

namespace QKL {

namespace {

constexpr uint32 EffectTag = 0xfeff0901;
constexpr uint32 NoTechnique = 0xffffffff;  // a resource of a sampler parameter's state
constexpr uint32 NoParameter = 0xffffffff;  // a value that belongs to no parameter
constexpr uint32 NoElement = 0xffffffff;    // no array element
constexpr uint32 UsageConstant = 0;   // the resource is the state's own data: shader byte code
constexpr uint32 UsageReference = 1;  // the resource is the name of the parameter the state reads

// A pass as written: the states that stay states, and the constant bindings
// of its vertex and pixel shaders.
struct PASS_PLAN {
    std::vector<const FX_STATE*> States;
    std::vector<FX_BINDING> Bindings[2];  // vertex, pixel
};

struct RESOURCE {
    uint32 Technique, Index, Element, State, Usage;
    std::vector<uint8> Data;
};

class WRITER {
public:
    WRITER(const FX_EFFECT& effect, const FX_ASSEMBLER& assemble, const std::string& file, FX_ERROR* error)
        : Effect(effect), Assemble(assemble), File(file), Error(error) {
        Area.push_back(0);  // offset 0: the empty name
    }

    bool Write(std::vector<uint8>* out) {
        if (!Plan()) return false;
        std::vector<uint32> s;
        s.push_back(static_cast<uint32>(Effect.Parameters.size()));
        s.push_back(static_cast<uint32>(Effect.Techniques.size()));
        s.push_back(0);
        const std::size_t objectCount = s.size();
        s.push_back(0);  // the object count, known at the end
        for (std::size_t i = 0; i < Effect.Parameters.size(); ++i) {
            const FX_PARAMETER& p = Effect.Parameters[i];
            s.push_back(Typedef(p.Name, p.Semantic, p.Type));
            uint32 value = 0;
            if (!Value(p.Type, p.Value, static_cast<uint32>(i), &value)) return false;
            s.push_back(value);
            s.push_back(0);  // flags
            s.push_back(static_cast<uint32>(p.Annotations.size()));
            AnnotationsWrite(p.Annotations, &s);
        }
        for (std::size_t t = 0; t < Effect.Techniques.size(); ++t) {
            const FX_TECHNIQUE& technique = Effect.Techniques[t];
            // Techniques and passes give both counts before their annotations.
            s.push_back(Name(technique.Name));
            s.push_back(static_cast<uint32>(technique.Annotations.size()));
            s.push_back(static_cast<uint32>(technique.Passes.size()));
            AnnotationsWrite(technique.Annotations, &s);
            for (std::size_t p = 0; p < technique.Passes.size(); ++p) {
                const FX_PASS& pass = technique.Passes[p];
                const PASS_PLAN& plan = Plans[t][p];
                s.push_back(Name(pass.Name));
                s.push_back(static_cast<uint32>(pass.Annotations.size()));
                s.push_back(static_cast<uint32>(plan.States.size()));
                AnnotationsWrite(pass.Annotations, &s);
                Pass = &plan;
                for (std::size_t k = 0; k < plan.States.size(); ++k)
                    if (!StateWrite(*plan.States[k], static_cast<uint32>(t), static_cast<uint32>(p), static_cast<uint32>(k), &s))
                        return false;
                Pass = nullptr;
            }
        }
        s[objectCount] = NextObject;
        s.push_back(static_cast<uint32>(Strings.size()));
        s.push_back(static_cast<uint32>(Resources.size()));
        for (const auto& [id, bytes] : Strings) {
            s.push_back(id);
            Blob(bytes, false, &s);
        }
        for (const RESOURCE& r : Resources) {
            s.insert(s.end(), {r.Technique, r.Index, r.Element, r.State, r.Usage});
            Blob(r.Data, false, &s);
        }

        out->clear();
        auto put = [out](uint32 w) {
            const uint8 b[4] = {static_cast<uint8>(w), static_cast<uint8>(w >> 8), static_cast<uint8>(w >> 16),
                                static_cast<uint8>(w >> 24)};
            out->insert(out->end(), b, b + 4);
        };
        put(EffectTag);
        put(static_cast<uint32>(Area.size() * 4));
        for (uint32 w : Area) put(w);
        for (uint32 w : s) put(w);
        return true;
    }

private:
    const FX_EFFECT& Effect;
    const FX_ASSEMBLER& Assemble;
    const std::string& File;
    FX_ERROR* Error;
    std::vector<uint32> Area;  // names, type definitions and values
    uint32 NextObject = 1;     // object 0 is the loader's scratch for reference names
    std::vector<std::pair<uint32, std::vector<uint8>>> Strings;  // objects made at load: strings, shader parameters
    std::vector<RESOURCE> Resources;
    std::vector<std::vector<PASS_PLAN>> Plans;                // per technique, per pass
    std::map<int32, std::vector<FX_BINDING>> ShaderBindings;  // of shader parameters, from the passes using them
    const PASS_PLAN* Pass = nullptr;                          // the pass being written

    // Splits each pass's states into states and bindings; a shader parameter
    // takes the bindings of the passes that use it, which must agree.
    bool Plan() {
        for (const FX_TECHNIQUE& technique : Effect.Techniques) {
            Plans.emplace_back();
            for (const FX_PASS& pass : technique.Passes) {
                PASS_PLAN plan;
                for (const FX_STATE& state : pass.States) {
                    const int kind = FX_StateBindsVertexConstants(state) ? 0 : FX_StateBindsPixelConstants(state) ? 1 : -1;
                    if (kind < 0) plan.States.push_back(&state);
                    else plan.Bindings[kind].push_back(FX_BINDING{state.Index, Effect.ParameterFind(state.Value.Text)});
                }
                for (const FX_STATE* state : plan.States) {
                    if (state->Value.Kind != FX_VALUE::Reference || (state->Operation != 0x92 && state->Operation != 0x93))
                        continue;
                    const int32 shader = Effect.ParameterFind(state->Value.Text);
                    const std::vector<FX_BINDING>& bindings = plan.Bindings[state->Operation == 0x92 ? 0 : 1];
                    const auto [at, added] = ShaderBindings.emplace(shader, bindings);
                    if (!added && at->second != bindings)
                        return Fail(state->Line, "'" + state->Value.Text + "' is used by passes that bind other constants");
                }
                Plans.back().push_back(std::move(plan));
            }
        }
        return true;
    }

    bool Fail(int32 line, const std::string& text) {
        if (Error) *Error = FX_ERROR{File, line, text};
        return false;
    }

    uint32 Offset() const { return static_cast<uint32>(Area.size() * 4); }

    // A size-prefixed run of bytes, padded to whole words.
    static void Blob(const std::vector<uint8>& bytes, bool terminate, std::vector<uint32>* to) {
        std::vector<uint8> b = bytes;
        if (terminate) b.push_back(0);
        to->push_back(static_cast<uint32>(b.size()));
        b.resize((b.size() + 3) / 4 * 4, 0);
        for (std::size_t i = 0; i < b.size(); i += 4)
            to->push_back(b[i] | b[i + 1] << 8 | b[i + 2] << 16 | static_cast<uint32>(b[i + 3]) << 24);
    }

    uint32 Name(const std::string& name) {
        if (name.empty()) return 0;
        const uint32 at = Offset();
        Blob(std::vector<uint8>(name.begin(), name.end()), true, &Area);
        return at;
    }

    uint32 Typedef(const std::string& name, const std::string& semantic, const FX_TYPEDEF& type) {
        const uint32 nameAt = Name(name);
        const uint32 semanticAt = Name(semantic);
        const uint32 at = Offset();
        Area.insert(Area.end(), {type.Type, type.Class, nameAt, semanticAt, type.Elements});
        // Vectors store their columns first, scalars and matrices their rows.
        if (type.Class == FxVector) Area.insert(Area.end(), {type.Columns, type.Rows});
        else if (type.Class != FxObject) Area.insert(Area.end(), {type.Rows, type.Columns});
        return at;
    }

    // The value of parameter number parameter, or of a state or annotation
    // (NoParameter): only a parameter's sampler states and shader are its own.
    bool Value(const FX_TYPEDEF& type, const FX_VALUE& value, uint32 parameter, uint32* at) {
        *at = Offset();
        if (type.IsNumeric()) {
            if (value.Kind == FX_VALUE::Numbers) Area.insert(Area.end(), value.Words.begin(), value.Words.end());
            else Area.insert(Area.end(), type.NumericBytes() / 4, 0);
            return true;
        }
        if (type.IsSampler()) {
            // A sampler's value is its list of states; a state that names a
            // sampler carries an empty list.
            std::vector<uint32> states;
            states.push_back(static_cast<uint32>(value.Kind == FX_VALUE::SamplerStates ? value.States.size() : 0));
            if (value.Kind == FX_VALUE::SamplerStates)
                for (std::size_t k = 0; k < value.States.size(); ++k)
                    if (!StateWrite(value.States[k], NoTechnique, parameter, static_cast<uint32>(k), &states))
                        return false;
            *at = Offset();
            Area.insert(Area.end(), states.begin(), states.end());
            return true;
        }
        // Strings, textures and shaders are objects: the value is an object id.
        const uint32 id = NextObject++;
        if (value.Kind == FX_VALUE::String && type.Type == FxString) {
            std::vector<uint8> text(value.Text.begin(), value.Text.end());
            text.push_back(0);
            Strings.emplace_back(id, std::move(text));
        } else if (value.Kind == FX_VALUE::Shader && parameter != NoParameter) {
            std::vector<uint8> code;
            const auto bindings = ShaderBindings.find(static_cast<int32>(parameter));
            if (!ShaderAssemble(value, bindings == ShaderBindings.end() ? std::vector<FX_BINDING>() : bindings->second, &code))
                return false;
            Strings.emplace_back(id, std::move(code));
        }
        *at = Offset();
        Area.push_back(id);
        return true;
    }

    bool ShaderAssemble(const FX_VALUE& value, const std::vector<FX_BINDING>& bindings, std::vector<uint8>* code) {
        if (value.Text.empty()) return true;
        std::string messages;
        int32 line = 0;
        if (!Assemble(value.Text, code, &messages, &line))
            return Fail(value.Line + (line > 0 ? line - 1 : 0), "shader assembly failed: " + messages);
        if (!bindings.empty() && !FX_ConstantTableInsert(Effect, bindings, code))
            return Fail(value.Line, "the assembler's output is not shader byte code");
        return true;
    }

    void AnnotationsWrite(const std::vector<FX_ANNOTATION>& annotations, std::vector<uint32>* s) {
        for (const FX_ANNOTATION& a : annotations) {
            s->push_back(Typedef(a.Name, std::string(), a.Type));
            uint32 value = 0;
            Value(a.Type, a.Value, NoParameter, &value);
            s->push_back(value);
        }
    }

    bool StateWrite(const FX_STATE& state, uint32 technique, uint32 index, uint32 k, std::vector<uint32>* s) {
        FX_TYPEDEF type = state.Type;
        FX_VALUE value = state.Value;
        if (state.Value.Kind == FX_VALUE::Reference) {
            const int32 p = Effect.ParameterFind(state.Value.Text);
            if (p < 0) return Fail(state.Line, "'" + state.Value.Text + "' is not a declared parameter");
            type = Effect.Parameters[static_cast<std::size_t>(p)].Type;
            value = FX_VALUE{};  // zeros, an object id or an empty sampler: the loader reads the parameter's
            const std::string& name = state.Value.Text;
            Resources.push_back(RESOURCE{technique, index, NoElement, k, UsageReference,
                                         std::vector<uint8>(name.c_str(), name.c_str() + name.size() + 1)});
        } else if (state.Value.Kind == FX_VALUE::Shader) {
            std::vector<uint8> code;
            const std::vector<FX_BINDING> none;
            const std::vector<FX_BINDING>& bindings = Pass ? Pass->Bindings[state.Operation == 0x92 ? 0 : 1] : none;
            if (!ShaderAssemble(state.Value, bindings, &code)) return false;
            value = FX_VALUE{};  // the code goes with the resource
            Resources.push_back(RESOURCE{technique, index, NoElement, k, UsageConstant, std::move(code)});
        }
        s->push_back(state.Operation);
        s->push_back(state.Index);
        s->push_back(Typedef(std::string(), std::string(), type));
        uint32 at = 0;
        if (!Value(type, value, NoParameter, &at)) return false;
        s->push_back(at);
        return true;
    }
};

}  // namespace

bool FX_Write(const FX_EFFECT& effect, const FX_ASSEMBLER& assemble, const std::string& file, std::vector<uint8>* out,
              FX_ERROR* error) {
    WRITER writer(effect, assemble, file, error);
    return writer.Write(out);
}

}  // namespace QKL
