// An effect written with the SDK's documented names, compiled against the headers alone:
// guards against names that effects use (ARBHelper, the record IGLContext::ARB() hands
// out) being missing from the SDK.
#include <Gantry/GLMesh.h>
#include <Gantry/Gantry.h>

#include <type_traits>

static_assert(std::is_same<ARBHelper, ARBHelperFields>::value, "one record under both names");

bool CanDrawInstanced(IGLContext* context) {
    const ARBHelper* arb = context->ARB();
    return arb && arb->bARB_draw_instanced && arb->pfnDrawArraysInstancedARB;
}

void DrawOnce(GLMesh& mesh, IGLContext* context) {
    ARBHelper* arb = context->ARB();
    mesh.Draw(1, arb);
}
