// The core refuses a command with a plain string, shown to the user as it is;
// anything else that fails is an error object.
export const refusalText = (failure: unknown): string =>
	failure instanceof Error ? failure.message : String(failure);
