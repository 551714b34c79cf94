import { describe, expect, it } from 'vitest';
import { QuiloApiError } from '$lib/account/errors';
import { AdminApiError, apiError } from '$lib/api/errors';
import { createFailures, failureKind } from './failure';

function harness() {
	const toasts: string[] = [];
	const lines: string[] = [];
	let lost = 0;
	const failures = createFailures({
		toast: (m) => toasts.push(m),
		log: (l) => lines.push(l),
		sessionLost: () => lost++,
		fallback: () => 'Something went wrong (translated)'
	});
	return { failures, toasts, lines, lost: () => lost };
}

const aborted = new DOMException('The operation was aborted.', 'AbortError');

describe('failure handling', () => {
	it.each([
		[
			'the server message of a customer request',
			apiError('Il file è troppo grande', 413),
			'server'
		],
		[
			'the server message of a staff request',
			new AdminApiError('Company not found', 404),
			'server'
		],
		['a status with no server message', apiError('quilo-api 500', 500), 'unknown'],
		['a second 401 after renewal (an ordinary answer)', apiError('quilo-api 401', 401), 'unknown'],
		['no usable session', new QuiloApiError(401), 'session'],
		['a network failure from the shell', new Error('error sending request'), 'unknown'],
		['a thrown text', 'boom', 'unknown'],
		['a cancelled request', aborted, 'aborted']
	])('%s', (_, error, kind) => {
		expect(failureKind(error)).toBe(kind);
	});

	it('a failed action toasts the server message, or the translated fallback', () => {
		const { failures, toasts, lines } = harness();
		failures.actionFailed(apiError('Il file è troppo grande', 413));
		failures.actionFailed(apiError('quilo-api 502', 502));
		failures.actionFailed(new TypeError('Failed to fetch'));
		failures.actionFailed(aborted);
		expect(toasts).toEqual([
			'Il file è troppo grande',
			'Something went wrong (translated)',
			'Something went wrong (translated)'
		]);
		expect(lines).toEqual([]);
	});

	it('a failed background refresh writes one English line and no toast', () => {
		const { failures, toasts, lines } = harness();
		failures.refreshFailed('requests', apiError('quilo-api 500', 500));
		failures.refreshFailed('the to-do list', new AdminApiError('Nope', 403));
		failures.refreshFailed('requests', new Error('error sending request'));
		failures.refreshFailed('requests', aborted);
		expect(lines).toEqual([
			'Refresh of requests failed: quilo-api 500',
			'Refresh of the to-do list failed: 403 Nope',
			'Refresh of requests failed: error sending request'
		]);
		expect(toasts).toEqual([]);
	});

	it('a lost session leaves the page once, from actions and refreshes alike', () => {
		const { failures, toasts, lines, lost } = harness();
		failures.actionFailed(new QuiloApiError(401));
		failures.refreshFailed('requests', new QuiloApiError(401));
		failures.actionFailed(new QuiloApiError(401));
		expect(lost()).toBe(1);
		expect(toasts).toEqual([]);
		expect(lines).toEqual(['Refresh of requests failed: quilo-api answered 401']);
	});

	it('gives the text alone for an inline error line', () => {
		const { failures } = harness();
		expect(failures.failureText(apiError('Titolo obbligatorio', 422))).toBe('Titolo obbligatorio');
		expect(failures.failureText(new Error('socket hang up'))).toBe(
			'Something went wrong (translated)'
		);
	});
});
