// A C++ program that does nothing: what starting and ending any program costs here, the floor
// against which an empty rename run is measured.

int main()
{
    return 0;
}
