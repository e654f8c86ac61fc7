mode 100 31
mode
mode 80 25
