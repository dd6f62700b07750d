// The parameter pages: one toggle row per switch and one slider row per float of a group, walked
// from the actor's parameter tables, switches first, each table in its order.
#include "Browser/VJBrowserWidget.h"

#include "Scene/RezIvirActor.h"

#include "Engine/Core/Strings.h"

std::vector<FParameterRowModel> SQivVJBrowser::BuildParameterList(const std::string& Group)
{
    std::vector<FParameterRowModel> Rows;
    for (const FParamInfo& Row : ARezIvirActor::GetBoolParamTable()) {
        if (Engine::EqualsIgnoreCase(Row.Group, Group)) {
            Rows.push_back(MakeToggleRow(Row.Id, Row.Label, Row.BoolField));
        }
    }
    for (const FParamInfo& Row : ARezIvirActor::GetFloatParamTable()) {
        if (Engine::EqualsIgnoreCase(Row.Group, Group)) {
            Rows.push_back(MakeSliderRow(Row.Id, Row.Label, Row.FloatField));
        }
    }
    return Rows;
}
