// Fuzz target for material-library streams (TGLMaterialLibrary::LoadFromStream).
//
// The input is loaded into a library owned by a form that also owns a shader, so that stored
// shader references can bind. Loading must either succeed or raise a tovaro::Exception; a failed
// load must leave the library as it was. What loads is saved, loaded into a second library and
// saved again, and the two saves must be equal. Anything else (another exception, a crash, a
// leak, a mismatch) is a finding.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <tovaro/base/Exceptions.h>
#include <tovaro/base/Streams.h>
#include <tovaro/component/Component.h>
#include <tovaro/component/DescriptionWriter.h>
#include <tovaro/materials/GLMaterialLibrary.h>
#include <tovaro/materials/GLShader.h>

namespace tovaro::fuzz {

class TFzShader : public TGLShader {
    TOVARO_CLASS(TFzShader)
public:
    explicit TFzShader(TComponent* owner) : TGLShader(owner) {}

protected:
    void DoApply(TRenderContextInfo&) override {}
    bool DoUnApply(TRenderContextInfo&) override { return false; }
};

}  // namespace tovaro::fuzz

namespace tovaro::fuzz {
TOVARO_REGISTER_COMPONENT(TFzShader, TGLShader)
}

namespace {

std::string Saved(tovaro::TGLMaterialLibrary& library) {
    tovaro::TMemoryStream stream;
    library.SaveToStream(stream);
    return std::string(reinterpret_cast<const char*>(stream.Memory()),
                       static_cast<std::size_t>(stream.Size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovaro;
    auto form = MakeComponent<TComponent>();
    form->SetName("Form1");
    auto* shader = new fuzz::TFzShader(form.get());
    shader->SetName("Shader1");
    auto* library = new TGLMaterialLibrary(form.get());
    library->SetName("Library1");
    const std::string before = Saved(*library);

    TStringStream input(std::string(reinterpret_cast<const char*>(data), size));
    bool loaded = false;
    try {
        library->LoadFromStream(input);
        loaded = true;
    } catch (const Exception&) {
    }
    if (!loaded) {
        if (Saved(*library) != before || library->Name() != "Library1") std::abort();
        return 0;
    }

    const std::string first = Saved(*library);
    auto* copy = new TGLMaterialLibrary(form.get());
    copy->SetName("Library2");
    TStringStream again(first);
    copy->LoadFromStream(again);  // our own output must load
    std::string second = Saved(*copy);
    const std::string header1 = "object Library1:", header2 = "object Library2:";
    if (first.rfind(header1, 0) != 0 || second.rfind(header2, 0) != 0) std::abort();
    second.replace(0, header2.size(), header1);
    if (first != second) std::abort();
    return 0;
}
