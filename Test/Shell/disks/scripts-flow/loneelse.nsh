echo lone else
else
endif
