// Where the main window goes after launch: the team console, the customer app,
// the sign-in page, or an offline notice that waits for the user.
import type { LastFailure } from '$lib/account/token-manager';

export type StartDecision = { go: '/admin' | '/app' | '/login' } | { offline: LastFailure | null };

export interface StartDeps {
	account: () => Promise<unknown | null>;
	isAdmin: () => Promise<boolean>;
	lastFailure: () => LastFailure | null;
	hasSession: () => Promise<boolean>;
}

export async function decideStart(deps: StartDeps): Promise<StartDecision> {
	let account: unknown = null;
	try {
		account = await deps.account();
	} catch {
		account = null;
	}
	if (account) {
		let admin = false;
		try {
			admin = await deps.isAdmin();
		} catch {
			// A failing "me" counts as a customer.
		}
		return { go: admin ? '/admin' : '/app' };
	}
	const failure = deps.lastFailure();
	let session = true;
	try {
		session = await deps.hasSession();
	} catch (error) {
		console.warn('Session store could not be read', error);
	}
	if (session && failure?.kind !== 'session_expired') return { offline: failure };
	return { go: '/login' };
}
