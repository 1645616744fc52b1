// The budget manager section.
