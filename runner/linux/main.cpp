// The Linux desktop program: everything it does lives in the app library.
#include "app/shell/app.h"

int main(int argc, char **argv)
{
    return app::main(argc, argv);
}
