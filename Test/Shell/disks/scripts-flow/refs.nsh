@echo -off
echo 1=%1 2=%2 9=%9
