/* A module file built for the other platform: the native build tries the
   Windows DLL, the Windows build the ELF shared object. Never called. */
struct ModuleProperties;

int getModuleProperties(int index, struct ModuleProperties* properties)
{
    (void)properties;
    return index == 0;
}

void* makeModule(int index, int type, void* callback, int host_data)
{
    (void)index;
    (void)type;
    (void)callback;
    (void)host_data;
    return 0;
}
