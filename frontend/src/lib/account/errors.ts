export type CustomerApiErrorCode = 'unauthorized' | 'http_error' | 'graphql_error';

export class CustomerApiError extends Error {
	override name = 'CustomerApiError';
	constructor(
		readonly code: CustomerApiErrorCode,
		message: string
	) {
		super(message);
	}
	get isAuthFailure(): boolean {
		return this.code === 'unauthorized';
	}
}

export class QuiloApiError extends Error {
	override name = 'QuiloApiError';
	constructor(readonly status: number) {
		super(`quilo-api answered ${status}`);
	}
}
