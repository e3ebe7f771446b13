// A library of the right executable format without the two exports.
extern "C" int fixture_answer()
{
    return 42;
}
