@echo -off
echo 0=%0 1=%1 2=%2 3=%3
shift
echo 0=%0 1=%1 2=%2
echo ^%2 kept^# and ^:
shift
shift
shift
echo after %0
