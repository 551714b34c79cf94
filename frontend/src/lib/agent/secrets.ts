// Keys and tokens typed into the console: sent trimmed, and never echoed back
// in a message the page shows (a server that quotes the refused value in its
// error must not put the secret into a toast).

/** A typed secret as sent; null when only spaces were typed. */
export const typedSecret = (typed: string): string | null => {
	const value = typed.trim();
	return value === '' ? null : value;
};

/** The error's text with every occurrence of the secret masked. */
export function withoutSecret(error: unknown, secret: string | null): string {
	const message = error instanceof Error ? error.message : String(error);
	return secret && secret.length >= 4 ? message.replaceAll(secret, '•••') : message;
}
