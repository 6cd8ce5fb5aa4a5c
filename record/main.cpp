// The program record: the window program when it is started without arguments, the command
// line when it is given some. This entry only chooses; each client lives in its own library.
#include "cli.h"
#include "shell.h"

int main(int argc, char **argv)
{
    return argc > 1 ? RECORDCLI(argc, argv) : RECORDMAIN();
}
