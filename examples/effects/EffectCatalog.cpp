/*
 * Keeps the list of names and the factory side by side; a name listed without a branch in
 * CreateEffect would yield null there.
 */
#include "EffectCatalog.h"

#include "BlurEffect.h"
#include "CardEffect.h"
#include "GradeEffect.h"

std::vector<std::string> KnownEffectNames() {
    std::vector<std::string> names;
    names.push_back("blur");
    names.push_back("grade");
    names.push_back("card");
    return names;
}

Effect* CreateEffect(const std::string& name) {
    if (name == "blur") return new BlurEffect();
    if (name == "grade") return new GradeEffect();
    if (name == "card") return new CardEffect();
    return 0;
}
