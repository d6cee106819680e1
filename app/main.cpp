// Stand-in until the application exists.
int main() { return 0; }
