// What a screen does when a request fails. Import `actionFailed` and
// `refreshFailed` from '$lib/frame/failure':
//
//   - A user action (save, move, delete, send) that fails:
//       try { await api.save(x) } catch (e) { rollback(); actionFailed(e) }
//     shows an error toast with the server's message (the error's text when
//     the server gave one), or the dictionary's "something didn't work" for a
//     failure with no message of the server's (network, "quilo-api 500").
//   - A background refresh that fails: `refreshFailed('requests', e)` writes
//     one English line to the console and shows nothing.
//   - A cancelled request (the screen went away, a newer load replaced it)
//     is neither shown nor logged.
//   - A lost session (`QuiloApiError` 401: no usable token, or a renewal that
//     failed) is the same in both: the whole page goes back to "/", whose
//     start routing shows the sign-in page or the offline notice. It happens
//     once per page however many requests fail together. A second 401 after
//     a successful renewal is an ordinary failure with a status.
//
// `failureText(e)` gives the text alone, for a screen that shows it inline
// (a form's error line) instead of in a toast. `isAborted(e)` tells a
// cancellation apart, for code that must not roll back after one.
import { toast } from 'svelte-sonner';
import { QuiloApiError } from '$lib/account/errors';
import { texts } from '$lib/texts';

export interface FailureDeps {
	toast: (message: string) => void;
	log: (line: string) => void;
	sessionLost: () => void;
	fallback: () => string;
}

export type FailureKind = 'aborted' | 'session' | 'server' | 'unknown';

export function isAborted(error: unknown): boolean {
	return (
		!!error && typeof error === 'object' && (error as { name?: unknown }).name === 'AbortError'
	);
}

const statusOf = (error: unknown): number | null => {
	const status = (error as { status?: unknown } | null)?.status;
	return typeof status === 'number' ? status : null;
};

/** The request functions' own text when the server sent no message of its own. */
const BARE_STATUS = /^quilo-api (answered )?\d+$/;

export function failureKind(error: unknown): FailureKind {
	if (isAborted(error)) return 'aborted';
	if (error instanceof QuiloApiError && error.status === 401) return 'session';
	if (statusOf(error) !== null && error instanceof Error && !BARE_STATUS.test(error.message))
		return 'server';
	return 'unknown';
}

function detail(error: unknown): string {
	if (error instanceof Error) {
		const status = statusOf(error);
		return status !== null && !error.message.includes(String(status))
			? `${status} ${error.message}`
			: error.message;
	}
	return typeof error === 'string' ? error : JSON.stringify(error);
}

export function createFailures(deps: FailureDeps) {
	let lost = false;
	const loseSession = () => {
		if (lost) return;
		lost = true;
		deps.sessionLost();
	};

	return {
		failureText(error: unknown): string {
			return failureKind(error) === 'server' ? (error as Error).message : deps.fallback();
		},
		actionFailed(error: unknown): void {
			const kind = failureKind(error);
			if (kind === 'aborted') return;
			if (kind === 'session') return loseSession();
			deps.toast(kind === 'server' ? (error as Error).message : deps.fallback());
		},
		refreshFailed(what: string, error: unknown): void {
			const kind = failureKind(error);
			if (kind === 'aborted') return;
			deps.log(`Refresh of ${what} failed: ${detail(error)}`);
			if (kind === 'session') loseSession();
		}
	};
}

const pageFailures = createFailures({
	toast: (message) => void toast.error(message),
	log: (line) => console.warn(line),
	// The call window has no start page to go back to: it says so and stays.
	sessionLost: () =>
		window.location.pathname.startsWith('/call')
			? void toast.error(texts.t.sessionFailures.session_expired)
			: window.location.replace('/'),
	fallback: () => texts.t.failures.unexpected
});

export const { actionFailed, refreshFailed, failureText } = pageFailures;
