import { settings } from '$lib/api/settings';

// The support address is a build setting; texts that name it read it here.
export const SUPPORT_EMAIL = settings.supportEmail;
