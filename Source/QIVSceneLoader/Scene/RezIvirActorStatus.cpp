// The status line: the last message shown to the performer, translated, and logged as given.
#include "Scene/RezIvirActor.h"

#include "Scene/QivLog.h"
#include "Scene/QivTextDictionary.h"

void ARezIvirActor::SetStatus(const std::string& Message)
{
    StatusText = Translate(Message);
    ENGINE_LOG(LogRezIvir, Log, "%s", Message.c_str());
}
