// Where the typography block loads web fonts from: the public web-font
// service named by the build settings (its CSS endpoint is the one style host
// the page's policy admits). Browser tests move it to their stand-in.
import { appContext } from '$lib/app-context.generated';
import { movedOrigin } from '$lib/api/settings';

const origins = (): Record<string, string> =>
	(appContext.runtimeOrigins as boolean) ? (globalThis.window?.__QUILO_FAKE__?.origins ?? {}) : {};

export const fontService = {
	stylesUrl: movedOrigin(appContext.fontStylesUrl, origins()),
	hosts: [appContext.fontSpecimenHost, new URL(appContext.fontStylesUrl).host].filter(Boolean)
};
