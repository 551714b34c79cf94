import { QuiloApiError } from '$lib/account/errors';

export { QuiloApiError };

/** A failed customer request: the server's message, or "quilo-api <status>". */
export interface ApiError extends Error {
	status: number;
}

export class AdminApiError extends Error {
	override name = 'AdminApiError';
	constructor(
		message: string,
		readonly status: number
	) {
		super(message);
	}
}

export function apiError(message: string, status: number): ApiError {
	return Object.assign(new Error(message), { status });
}

/** The server's `error.message` when the body is JSON with one, else "quilo-api <status>". */
export async function failureMessage(response: Response): Promise<string> {
	try {
		const body: unknown = JSON.parse(await response.text());
		const message = (body as { error?: { message?: unknown } } | null)?.error?.message;
		if (typeof message === 'string' && message) return message;
	} catch {
		// A body that is not JSON counts as none.
	}
	return `quilo-api ${response.status}`;
}

export const isConflict = (error: unknown): boolean =>
	!!error && typeof error === 'object' && (error as { status?: unknown }).status === 409;
