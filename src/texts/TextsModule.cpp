// The compiled text tables: messages, form texts and tips of the day.
