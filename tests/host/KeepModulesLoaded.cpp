// Sanitizer builds only: a module the framework has opened stays loaded. A leak report made at
// exit can then name the functions inside the plug-in (and the libraries it loaded), which is
// what the leak suppressions match; after an unload they are only addresses.
extern "C" int dlclose(void*)
{
    return 0;
}
