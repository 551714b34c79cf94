/** The request function every server call goes through (the shell's HTTP plug-in in the app). */
export type HttpFetch = (
	url: string,
	init: {
		method: string;
		headers?: Record<string, string>;
		body?: string | Uint8Array | ArrayBuffer | Blob;
		/** Aborting it cancels the request in the core, also while its body arrives. */
		signal?: AbortSignal;
	}
) => Promise<Response>;

export const delay = (ms: number): Promise<void> =>
	new Promise((resolve) => setTimeout(resolve, ms));
