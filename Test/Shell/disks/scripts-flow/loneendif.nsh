echo lone endif
endif
