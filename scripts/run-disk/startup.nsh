@echo -off
echo "hostfw: this disk is a copy of scripts/run-disk; it is thrown away when the run ends."
echo "Type help for the commands, reset to leave."
