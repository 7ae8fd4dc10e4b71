// Links one module whole with only the modules below it: an upward call is an undefined symbol.
int main() { return 0; }
