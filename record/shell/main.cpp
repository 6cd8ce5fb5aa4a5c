// The program record: everything but this entry lives in the shell library.
#include "shell.h"

int main()
{
    return RECORDMAIN();
}
