/* Declares main as an int variable, with no function behind it. */
int main;
