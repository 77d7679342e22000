// The GL calls of a pooled frame of the sample host's default chain (blur, grade, card):
// once the pools are warm, a frame must allocate nothing, compile nothing, delete nothing,
// and make no call that only repeats state already set, by this frame or by the frame
// before it (a bind of what is bound, a parameter, pixel-store value or capability set to
// the value it has, a limit of the context asked again). Guards the pools and the holder's shadow against a
// change that makes every frame pay GL calls for nothing.
//
// The chain runs in this process against a manager of the test's own, so that every call
// the library makes goes through the interposer; the effects' own direct GL calls do not
// and are not counted.

#include <gtest/gtest.h>

#include <GantryPlatform/CGL.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Common/OpenGLHelpers/ResourceManager/ResourceManagerGL.h"
#include "EffectCatalog.h"
#include "GLInterposer.h"
#include "HostContext.h"
#include "PixelPacking.h"
#include "RenderSession.h"
#include "TestPattern.h"

namespace {

using Call = GLInterposer::SequencedCall;

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::string(prefix).size(), prefix) == 0;
}

// Calls that make, fill the storage of, build or delete a GL object.
bool AllocatesOrCompiles(const std::string& name) {
    for (const char* prefix :
         {"glGen", "glDelete", "glCreate", "glTexImage", "glRenderbufferStorage", "glBufferData",
          "glShaderSource", "glCompileShader", "glLinkProgram", "glAttachObject"})
        if (StartsWith(name, prefix)) return true;
    return false;
}

// The GL state that the recorded calls set, as far as the calls show it.
class StateFromCalls {
public:
    // Why the call only repeats what is already set; empty when it changes something.
    std::string Repeats(const Call& call) const {
        const std::string& n = call.name;
        auto arg = [&](size_t i) { return i < call.args.size() ? call.args[i].u : 0; };
        if (n == "glActiveTextureARB") return Same(activeUnit, arg(0), "active unit already");
        if (n == "glBindTexture")
            return Same(textures, std::make_tuple(Unit(), arg(0)), arg(1), "texture bound");
        if (n == "glBindFramebufferEXT") {
            if (arg(0) == GL_FRAMEBUFFER_EXT) {
                const bool both = Known(framebuffers, GL_DRAW_FRAMEBUFFER_EXT, arg(1)) &&
                                  Known(framebuffers, GL_READ_FRAMEBUFFER_EXT, arg(1));
                return both ? "framebuffer bound for drawing and reading" : "";
            }
            return Same(framebuffers, arg(0), arg(1), "framebuffer bound");
        }
        if (n == "glBindRenderbufferEXT") return Same(renderbuffers, arg(0), arg(1), "render buffer bound");
        if (n == "glBindBufferARB") return Same(buffers, arg(0), arg(1), "buffer bound");
        if (n == "glUseProgramObjectARB") return Same(program, arg(0), "program in use");
        if (n == "glPixelStorei") return Same(pixelStore, arg(0), arg(1), "pixel-store value");
        if (n == "glTexParameteri")
            return Same(parameters, std::make_tuple(BoundTexture(arg(0)), arg(1)), arg(2),
                        "texture parameter");
        if (n == "glGetIntegerv" && IsLimit(arg(0)) && limitsAsked.count(arg(0)))
            return "a limit of the context asked again";
        if (n == "glEnable") return Same(capabilities, arg(0), 1, "capability enabled");
        if (n == "glDisable") return Same(capabilities, arg(0), 0, "capability disabled");
        return "";
    }

    void Apply(const Call& call) {
        const std::string& n = call.name;
        auto arg = [&](size_t i) { return i < call.args.size() ? call.args[i].u : 0; };
        if (n == "glActiveTextureARB") activeUnit = {true, arg(0)};
        if (n == "glBindTexture") textures[std::make_tuple(Unit(), arg(0))] = arg(1);
        if (n == "glBindFramebufferEXT") {
            if (arg(0) == GL_FRAMEBUFFER_EXT) {
                framebuffers[GL_DRAW_FRAMEBUFFER_EXT] = arg(1);
                framebuffers[GL_READ_FRAMEBUFFER_EXT] = arg(1);
            } else {
                framebuffers[arg(0)] = arg(1);
            }
        }
        if (n == "glBindRenderbufferEXT") renderbuffers[arg(0)] = arg(1);
        if (n == "glBindBufferARB") buffers[arg(0)] = arg(1);
        if (n == "glUseProgramObjectARB") program = {true, arg(0)};
        if (n == "glPixelStorei") pixelStore[arg(0)] = arg(1);
        if (n == "glTexParameteri") parameters[std::make_tuple(BoundTexture(arg(0)), arg(1))] = arg(2);
        if (n == "glEnable") capabilities[arg(0)] = 1;
        if (n == "glDisable") capabilities[arg(0)] = 0;
        if (n == "glGetIntegerv" && IsLimit(arg(0))) limitsAsked.insert(arg(0));
    }

private:
    using Known1 = std::pair<bool, uint64_t>;

    // What a context can do never changes: once asked, it is known.
    static bool IsLimit(uint64_t pname) {
        for (uint64_t limit : std::initializer_list<uint64_t>{GL_MAX_TEXTURE_SIZE, GL_MAX_VIEWPORT_DIMS,
                                                              GL_MAX_TEXTURE_UNITS_ARB, GL_MAX_RENDERBUFFER_SIZE_EXT,
                                                              GL_MAX_SAMPLES_EXT, GL_MAX_COLOR_ATTACHMENTS_EXT})
            if (pname == limit) return true;
        return false;
    }

    static std::string Same(const Known1& known, uint64_t value, const char* what) {
        return known.first && known.second == value ? what : "";
    }
    template <class Map>
    static bool Known(const Map& map, const typename Map::key_type& key, uint64_t value) {
        auto it = map.find(key);
        return it != map.end() && it->second == value;
    }
    template <class Map>
    static std::string Same(const Map& map, const typename Map::key_type& key, uint64_t value,
                            const char* what) {
        return Known(map, key, value) ? what : "";
    }
    uint64_t Unit() const { return activeUnit.first ? activeUnit.second : 0; }
    // The texture on the active unit; unknown (all ones) when no call showed it.
    uint64_t BoundTexture(uint64_t target) const {
        auto it = textures.find(std::make_tuple(Unit(), target));
        return activeUnit.first && it != textures.end() ? it->second : ~uint64_t(0);
    }

    Known1 activeUnit{false, 0};
    Known1 program{false, 0};
    std::map<std::tuple<uint64_t, uint64_t>, uint64_t> textures;
    std::map<uint64_t, uint64_t> framebuffers, renderbuffers, buffers, pixelStore, capabilities;
    std::map<std::tuple<uint64_t, uint64_t>, uint64_t> parameters;
    std::set<uint64_t> limitsAsked;
};

std::string Show(const Call& call) {
    std::ostringstream s;
    s << call.name << std::hex;
    for (const auto& a : call.args)
        s << " 0x" << a.u;
    return s.str();
}

TEST(PooledFrameCalls, AWarmFrameAllocatesNothingAndRepeatsNoState) {
    HostContext host;
    ASSERT_TRUE(host.MakeCurrent());
    // Before the manager's contexts exist, so that their entry points are the hooks too.
    GLInterposer interposer;
    size_t previousFrameCalls = 0;
    std::vector<Call> calls;
    {
        ResourceManagerGL manager;
        std::vector<std::unique_ptr<Effect>> effects;
        std::vector<Effect*> chain;
        for (const std::string& name : KnownEffectNames()) {
            effects.emplace_back(CreateEffect(name));
            chain.push_back(effects.back().get());
        }
        RenderSession session(&manager, host.Get(), RenderSession::Mode::Shared, chain);
        FramePixels input;
        input.pixels = PixelPacking::Pack(TestPattern::Make(320, 180), PF_BGRA8);
        input.width = 320;
        input.height = 180;
        input.format = PF_BGRA8;
        std::string error;
        FrameReadback out;
        ASSERT_TRUE(session.Begin(error)) << error;
        // Two frames fill the pools; the third is recorded for the state it leaves, the
        // fourth is the one judged.
        for (int frame = 0; frame < 2; ++frame)
            ASSERT_TRUE(session.RenderFrame(input, 0.25 * frame, false, out, error)) << error;
        interposer.StartSequence();
        ASSERT_TRUE(session.RenderFrame(input, 0.5, false, out, error)) << error;
        previousFrameCalls = interposer.Sequence().size();
        ASSERT_TRUE(session.RenderFrame(input, 0.75, false, out, error)) << error;
        interposer.StopSequence();
        calls = interposer.Sequence();
        session.End();
    }
    CGLSetCurrentContext(nullptr);

    ASSERT_GT(calls.size(), previousFrameCalls) << "the judged frame made no GL call through the library";
    StateFromCalls state;
    std::vector<std::string> faults;
    for (size_t i = 0; i < calls.size(); ++i) {
        const Call& call = calls[i];
        if (i >= previousFrameCalls) {
            if (AllocatesOrCompiles(call.name))
                faults.push_back(Show(call) + ": allocates, compiles or deletes");
            const std::string repeated = state.Repeats(call);
            if (!repeated.empty()) faults.push_back(Show(call) + ": " + repeated);
        }
        state.Apply(call);
    }
    std::ostringstream frame;
    for (size_t i = previousFrameCalls; i < calls.size(); ++i)
        frame << "  " << Show(calls[i]) << "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " needless calls, first: " << faults.front()
                                << "\nthe frame's " << calls.size() - previousFrameCalls << " calls:\n"
                                << frame.str();
}

} // namespace
