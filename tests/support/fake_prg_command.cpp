/*
 * Hands out fake commands by id through a hook that records created ids and returns null for
 * refused ones.
 */
#include "tests/support/fake_prg_command.h"

FakePrgCommand::FakePrgCommand(int id) : m_descr{id, "Fake action", nullptr} {}

std::function<IPrgCommand*(int id)> FakePrgCommandFactory::hook()
{
    return [this](int id) -> IPrgCommand* {
        if (refused.count(id))
            return nullptr;
        created.push_back(id);
        return new FakePrgCommand(id);
    };
}
