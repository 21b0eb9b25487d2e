#include "host/host_app.h"

#include <iostream>

int main(int argc, char** argv)
{
    HOST_APP app;
    host_register_commands(app);
    std::vector<std::string> args(argv + 1, argv + argc);
    return app.run(args, std::cout);
}
