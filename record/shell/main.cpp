// The program record: the window when it is started without arguments, the command line
// when it is given some. Everything but this entry lives in the shell and command-line
// libraries.
#include "cli.h"

int main(int argc, char **argv)
{
    return argc > 1 ? RECORDCLI(argc, argv) : RECORDMAIN();
}
