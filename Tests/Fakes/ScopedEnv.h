// Sets one environment variable (or removes it, for nullopt) while it lives.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

// The constructor saves the old value before it applies the new one, and the destructor applies
// the saved value, so guards on the same name must end in reverse order.
class FScopedEnv {
public:
    FScopedEnv(std::string InName, std::optional<std::string> Value) : Name(std::move(InName))
    {
        if (const char* Old = std::getenv(Name.c_str())) {
            Saved = Old;
        }
        Apply(Value);
    }
    ~FScopedEnv() { Apply(Saved); }
    FScopedEnv(const FScopedEnv&) = delete;
    FScopedEnv& operator=(const FScopedEnv&) = delete;

private:
    void Apply(const std::optional<std::string>& Value) const
    {
        Value ? setenv(Name.c_str(), Value->c_str(), 1) : unsetenv(Name.c_str());
    }

    std::string Name;
    // Empty when the variable was not set before, so the destructor removes it again.
    std::optional<std::string> Saved;
};
