@echo -off
echo one
stall 1000000
echo two
